"""Can-can (Offenbach, Galop infernal). G major with an episode in D; 2/4, 160 bpm.

A galop: oom-pah bass and snare on every off-beat. The tune alternates
with a repeated-note episode; a soft pizzicato round in the middle is the
quiet passage, the last two rounds the loudest, then stamped chords.
"""

from score import Score, voicing, bass_pitch, fifth_pitch

TITLE = "can-can"
ARTIST = "Ilse Ventor"

E8 = 0.5
A = ("G4:4 A4:1 C5 B4 A4 D5:2 D5:2 D5:1 E5 B4 C5 A4:2 A4:2 A4:1 C5 B4 A4 G4:1 G5 F#5 E5 D5 C5 B4 A4 "
     "G4:4 A4:1 C5 B4 A4 D5:2 D5:2 D5:1 E5 B4 C5 A4:2 A4:2 A4:1 C5 B4 A4 G4:1 D5 B4 A4 G4:2 r:2")
A_CH = ["G", "D7", "G", "G", "D7", "D7", "G", "D7", "G", "D7", "G", "G", "D7", "D7", "G", "G"]
B = ("F#5:1 F#5 F#5 F#5 G5 F#5 E5 D5 E5 E5 E5 E5 F#5 E5 D5 C#5 D5 D5 D5 D5 E5 D5 C#5 B4 "
     "A4 B4 C#5 D5 E5:2 A4:2 F#5:1 F#5 F#5 F#5 G5 F#5 E5 D5 E5 E5 E5 E5 F#5 E5 D5 C#5 "
     "D5 F#5 A5 F#5 E5 G5 F#5 E5 D5:2 A4:2 D5:2 r:2")
B_CH = ["D", "D", "A", "A", "D", "A", "A", "A", "D", "D", "A", "A", "D", "A7", "D", "D7"]
PHRASE = 32.0  # 16 bars


def oompah(track, t, chords, vel, low=40):
    for i, ch in enumerate(chords):
        bt = t + i * 2
        track.note(bt, 0.4, bass_pitch(ch, low - 12), vel)
        track.note(bt + 1, 0.4, fifth_pitch(ch, low - 12), vel - 6)


def offbeats(track, t, chords, vel, low=55):
    for i, ch in enumerate(chords):
        bt = t + i * 2
        for e in (0.5, 1.5):
            track.chord_at(bt + e, 0.3, voicing(ch, low, 3), vel)


def build():
    s = Score(TITLE, 160, 2, 4, seed=41)
    trumpet = s.track("trumpets", 56, volume=104, pan=76, reverb=40)
    brass = s.track("brass", 61, volume=100, pan=86, reverb=40)
    strings = s.track("strings", 48, volume=104, pan=48, reverb=45)
    violin = s.track("violins", 40, volume=96, pan=36, reverb=45)
    piccolo = s.track("piccolo", 72, volume=88, pan=56, reverb=45)
    clar = s.track("clarinet", 71, volume=100, pan=66, reverb=45)
    pizz = s.track("pizzicato", 45, volume=104, pan=54, reverb=45)
    glock = s.track("glockenspiel", 9, volume=86, pan=92, reverb=50)
    tuba = s.track("tuba", 58, volume=108, pan=64, reverb=30)
    horns = s.track("horns", 60, volume=96, pan=28, reverb=45)
    dr = s.drums(volume=104, reverb=30)

    # intro: D7 vamp under a snare roll
    t = 0.0
    oompah(tuba, t, ["D7"] * 4, 80)
    offbeats(horns, t, ["D7"] * 4, 66)
    dr.roll(t, 6, "snare", 40, 100, 0.125)
    dr.hit(t + 6, "crash", 100, 1)
    dr.hit(t + 6, "kick", 100)
    trumpet.seq(t + 6, "D5:1 A4:1", 100, gate=0.5)
    t = 8.0

    rounds = [
        ("A", 0.75, "brass"),
        ("A", 0.85, "brass+"),
        ("B", 0.45, "clarinet"),
        ("B", 0.6, "strings"),
        ("A", 0.2, "pizzicato"),
        ("A", 0.55, "strings"),
        ("B", 0.75, "brass"),
        ("A", 0.92, "brass+"),
        ("A", 1.0, "tutti"),
    ]
    for name, d, scoring in rounds:
        v = int(44 + 74 * d)
        line, chords = (A, A_CH) if name == "A" else (B, B_CH)
        leads = {
            "brass": [(trumpet, 0), (strings, 0)],
            "brass+": [(trumpet, 0), (strings, 0), (violin, 12), (piccolo, 12)],
            "clarinet": [(clar, 0), (violin, 0)],
            "strings": [(strings, 0), (violin, 12)],
            "pizzicato": [(pizz, 12), (glock, 12)],
            "tutti": [(trumpet, 0), (brass, 0), (strings, 0), (violin, 12), (piccolo, 12), (glock, 12)],
        }[scoring]
        for k, (tr, shift) in enumerate(leads):
            tr.seq(t, line, v - 5 * k, unit=E8, gate=0.6 if tr is not strings else 0.8, transpose=shift)
        if scoring == "pizzicato":
            oompah(pizz, t, chords, v)
            offbeats(pizz, t, chords, v - 14)
        else:
            oompah(tuba, t, chords, v)
            offbeats(horns if scoring != "clarinet" else pizz, t, chords, v - 12)
        if scoring in ("brass+", "tutti"):
            offbeats(brass if scoring == "brass+" else horns, t, chords, v - 16, low=60)
        # drums on 16th steps, two beats per grid bar
        if scoring == "pizzicato":
            dr.grid(t, {"kick": "x...x...", "tri": "..x...x."}, 0.25, v - 6, bars=16)
        elif scoring in ("clarinet", "strings"):
            dr.grid(t, {"kick": "x...x...", "snare": "..x...x.", "hat": "x.x.x.x."}, 0.25, v, bars=16)
        else:
            dr.grid(t, {"kick": "x...x...", "snare": "..X...X.", "hat": "xxxxxxxx"}, 0.25, v, bars=16)
            every = 1 if scoring == "tutti" else 8  # bars between crashes
            for b in range(0, 16, every):
                dr.hit(t + b * 2, "crash", v - (6 if scoring == "tutti" else 0), 1)
        if scoring in ("brass", "brass+", "strings"):
            dr.roll(t + PHRASE - 2, 2, "snare", v - 30, v + 6, 0.125)
        t += PHRASE
    # coda: cadence twice, then stamped chords
    v = 118
    cad = "D5:1 E5 B4 C5 A4:2 D5:2 G4:2 D5:2 G4:2 r:2"
    for tr, shift in ((trumpet, 0), (strings, 0), (violin, 12), (piccolo, 12)):
        tr.seq(t, cad, v, unit=E8, gate=0.6, transpose=shift)
    oompah(tuba, t, ["G", "D7", "G", "G"], v)
    offbeats(horns, t, ["G", "D7", "G", "G"], v - 10)
    dr.grid(t, {"kick": "x...x...", "snare": "..X...X.", "hat": "xxxxxxxx"}, 0.25, v, bars=4)
    t += 8
    for i, ch in enumerate(["G", "D7", "G", "D7", "G", "G"]):
        bt = t + i
        for tr, low in ((brass, 55), (strings, 59), (horns, 50), (trumpet, 67)):
            tr.chord_at(bt, 0.5, voicing(ch, low, 3), v)
        tuba.note(bt, 0.5, bass_pitch(ch, 31), v)
        dr.hit(bt, "kick", v)
        dr.hit(bt, "crash", v - 4, 1)
    end = t + 6
    for tr, low in ((brass, 55), (strings, 59), (horns, 50), (trumpet, 67), (violin, 79)):
        tr.chord_at(end, 3, voicing("G", low, 3), v + 4)
    tuba.note(end, 3, 31, v + 4)
    dr.roll(end, 2.5, "snare", 90, 120, 0.125)
    dr.hit(end, "crash", 124, 3)
    dr.hit(end + 2.5, "crash2", 124, 3)
    dr.hit(end + 2.5, "kick", 124)
    return s
