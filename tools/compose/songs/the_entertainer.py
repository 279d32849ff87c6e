"""The Entertainer (Joplin). C major with a trio in F; 2/4, 84 bpm, ragtime.

Piano carries the tune in octaves over a stride left hand. The strain
comes back with a small band, the trio takes it to F (first soft, then
with brass), a hushed music-box strain sits before the loudest last one.
"""

from score import Score, voicing, bass_pitch, fifth_pitch

TITLE = "the entertainer"
ARTIST = "Ilse Ventor"

S16 = 0.25
UP = "D4:1 D#4"  # pickup, the last eighth before a strain
INTRO = "G5:2 F5 E5 D5 C5:2 B4 A4 G4 F#4:2 G4 A4 B4 D5:2 F5 B4 r"
STRAIN = ("E4:1 C5:2 E4:1 C5:2 E4:1 C5:5 r:1 C5:1 D5 D#5 E5:1 C5 D5 E5:2 B4:1 D5:2 C5:4 r:2 D4:1 D#4 "
          "E4:1 C5:2 E4:1 C5:2 E4:1 C5:5 r:1 A4:1 G4 F#4 A4:1 C5 E5:2 D5:1 C5 A4 D5:1 D5:4 r:2 D4:1 D#4 "
          "E4:1 C5:2 E4:1 C5:2 E4:1 C5:5 r:1 C5:1 D5 D#5 E5:1 C5 D5 E5:2 B4:1 D5:2 C5:4 r:2 D5:1 D#5 "
          "E5:1 C5 D5 E5:2 C5:1 D5 C5 E5:1 C5 D5 E5:2 C5:1 D5 C5 E5:1 C5 D5 E5:2 B4:1 D5:2 C5:6 r:2")
# one chord per beat, two per bar
STRAIN_CH = (["C", "C", "C", "C", "C", "G7", "C", "C"]
             + ["C", "C", "C", "D7", "D7", "D7", "G7", "G7"]
             + ["C", "C", "C", "C", "C", "G7", "C", "C"]
             + ["C", "C", "C", "C", "C", "G7", "C", "C"])
INTRO_CH = ["G7", "G7", "C", "C", "D7", "D7", "G7", "G7"]
STRAIN_LEN = 32.0
NAMES = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]


def up(ch, k):
    root = ch[:2] if len(ch) > 1 and ch[1] == "#" else ch[:1]
    return NAMES[(NAMES.index(root) + k) % 12] + ch[len(root):]


def stride(track, t, chords, vel, k=0):
    """Oom-pah: bass note on the beat (root, then fifth), chord on the off-beat."""
    for i, ch in enumerate(chords):
        c = up(ch, k)
        b = bass_pitch(c, 36) if i % 2 == 0 else fifth_pitch(c, 36)
        track.chord_at(t + i, 0.4, [b, b + 12], vel)
        track.chord_at(t + i + 0.5, 0.35, voicing(c, 55, 3), vel - 10)


def build():
    s = Score(TITLE, 84, 2, 4, seed=17)
    piano = s.track("piano", 0, volume=114, pan=60, reverb=35)
    tack = s.track("honky-tonk", 3, volume=84, pan=40, reverb=35)
    bass = s.track("upright bass", 32, volume=108, pan=64, reverb=30)
    clar = s.track("clarinet", 71, volume=100, pan=76, reverb=45)
    vibes = s.track("vibraphone", 11, volume=92, pan=48, reverb=55)
    trumpet = s.track("trumpet", 56, volume=100, pan=84, reverb=40)
    trombone = s.track("trombone", 57, volume=100, pan=72, reverb=40)
    banjo = s.track("banjo", 105, volume=90, pan=30, reverb=35)
    box = s.track("music box", 10, volume=94, pan=64, reverb=60)
    dr = s.drums(volume=98, reverb=30)

    # intro in octaves
    t = 0.0
    piano.seq(t, INTRO, 84, unit=S16, gate=0.85)
    piano.seq(t, INTRO, 76, unit=S16, gate=0.85, transpose=-12)
    stride(piano, t, INTRO_CH, 70)
    dr.grid(t, {"kick": "x...x...", "hat": "..x...x."}, S16, 62, bars=4)
    t = 8.0

    sections = [
        # (key shift, dynamic, scoring)
        (0, 0.45, "piano"),
        (0, 0.65, "band"),
        (5, 0.25, "trio soft"),
        (5, 0.8, "trio brass"),
        (0, 0.2, "music box"),
        (0, 1.0, "full"),
    ]
    for k, d, scoring in sections:
        v = int(44 + 72 * d)
        leads = {
            "piano": [(piano, 12), (piano, 0)],
            "band": [(piano, 12), (piano, 0), (clar, 0)],
            "trio soft": [(vibes, 12), (clar, 0)],
            "trio brass": [(trumpet, 0), (trombone, -12), (piano, 12)],
            "music box": [(box, 24), (piano, 12)],
            "full": [(piano, 12), (piano, 0), (trumpet, 0), (clar, 12), (tack, 12)],
        }[scoring]
        for i, (tr, shift) in enumerate(leads):
            vv = v - 5 * i - (16 if scoring == "music box" and tr is piano else 0)
            tr.seq(t - 0.5, UP, vv, unit=S16, gate=0.8, transpose=shift + k)
            tr.seq(t, STRAIN, vv, unit=S16, gate=0.8, transpose=shift + k)
        if scoring == "music box":
            stride(piano, t, STRAIN_CH, v - 16, k)
        else:
            stride(piano, t, STRAIN_CH, v - 8, k)
        if scoring not in ("piano", "music box"):
            for i, ch in enumerate(STRAIN_CH):
                c = up(ch, k)
                bass.note(t + i, 0.45, bass_pitch(c, 28) if i % 2 == 0 else fifth_pitch(c, 28), v)
        if scoring in ("trio brass", "full"):
            for i, ch in enumerate(STRAIN_CH):
                banjo.chord_at(t + i + 0.5, 0.2, voicing(up(ch, k), 60, 3), v - 14)
                banjo.chord_at(t + i + 0.75, 0.2, voicing(up(ch, k), 60, 3), v - 24)
        bars = 16
        if scoring == "piano":
            dr.grid(t, {"hat": "..x...x."}, S16, v - 20, bars=bars)
        elif scoring == "band":
            dr.grid(t, {"kick": "x...x...", "snare": "..x...x.", "hat": "x.x.x.x."}, S16, v, bars=bars)
        elif scoring == "trio soft":
            dr.grid(t, {"rim": "..x...x.", "shaker": "xxxxxxxx"}, S16, v - 4, bars=bars)
        elif scoring == "trio brass":
            dr.grid(t, {"kick": "x...x...", "snare": "..x..xx.", "hat": "x.x.x.x.", "ride": "x...x..."},
                    S16, v, bars=bars)
            dr.hit(t, "crash", v, 2)
        elif scoring == "music box":
            pass
        else:
            dr.grid(t, {"kick": "x...x.x.", "snare": "..X...X.", "hat": "xxxxxxxx", "cowbell": "x.......",
                        }, S16, v, bars=bars)
            for b in range(0, bars, 4):
                dr.hit(t + b * 2, "crash", v + 4, 2)
        if scoring in ("band", "trio brass"):
            dr.roll(t + 31, 1, "snare", v - 30, v, 0.125)
        t += STRAIN_LEN
    # tag ending
    for tr, shift, vv in ((piano, 12, 112), (piano, 0, 108), (trumpet, 0, 110)):
        tr.seq(t, "G4:2 E4:2 C4:4 r:4 G3:2 C4:2", vv, unit=S16, gate=0.8, transpose=shift)
    bass.seq(t, "C2:2 r:6 G1:2 C2:2", 112, unit=S16)
    piano.chord_at(t + 2.5, 0.8, [36, 48, 52, 55, 60], 115)
    dr.hit(t, "crash", 110, 2)
    dr.hit(t, "kick", 110)
    dr.hit(t + 2.5, "kick", 115)
    dr.hit(t + 2.5, "crash", 118, 2)
    dr.hit(t + 2.5, "snare", 110)
    return s
