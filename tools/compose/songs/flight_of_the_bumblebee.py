"""Flight of the Bumblebee (Rimsky-Korsakov). A minor, 2/4, 160 bpm, unbroken 16ths.

A chromatic dive opens and closes it. Between, six rounds of the buzzing
theme, its higher answer over D minor and a falling link: violin first,
then flute doubling, a soft clarinet round without kit, xylophone, and
two loud rounds with brass stabs before the last dive and the final hits.
"""

from score import Score, voicing, bass_pitch, fifth_pitch

TITLE = "flight of the bumblebee"
ARTIST = "Ilse Ventor"

S16 = 0.25
DIVE = ("E6 D#6 D6 C#6 D6 C#6 C6 B5 C6 B5 A#5 A5 G#5 G5 F#5 F5 "
        "E5 D#5 D5 C#5 D5 C#5 C5 B4 C5 B4 A#4 A4 G#4 G4 F#4 F4")
DIVE_CH = ["E7", "E7", "E7", "E7"]
T1 = "E5 D#5 D5 C#5 C5 F5 E5 D#5 "
T2 = "E5 D#5 D5 C#5 C5 C#5 D5 D#5 "
RISE = "E5 F5 F#5 G5 G#5 A5 A#5 B5 "
THEME = T1 + T2 + T1 + T2 + T1 + T2 + T1 + RISE
THEME_CH = ["Am"] * 7 + ["E7"]
U1 = "A5 G#5 G5 F#5 F5 A#5 A5 G#5 "
U2 = "A5 G#5 G5 F#5 F5 F#5 G5 G#5 "
UPPER = U1 + U2 + U1 + U2
UPPER_CH = ["Dm"] * 4
LINK = "A5 G#5 G5 F#5 F5 E5 D#5 D5 C#5 C5 B4 A#4 B4 C5 C#5 D#5 "
LINK_CH = ["E7", "E7"]
ROUND = [(THEME, THEME_CH), (UPPER, UPPER_CH), (LINK, LINK_CH), (THEME, THEME_CH)]
BAR = 2.0


def backing(bass, chords_tr, t, chords, vel, busy):
    """Staccato bass on the beats, off-beat chords; 8th-note bass when busy."""
    for i, ch in enumerate(chords):
        bt = t + i * BAR
        low = bass_pitch(ch, 33)
        fifth = fifth_pitch(ch, 33)
        for q in range(2):
            p = low if q == 0 else fifth
            bass.note(bt + q, 0.3, p, vel)
            if busy:
                bass.note(bt + q + 0.5, 0.25, p + 12, vel - 16)
            chords_tr.chord_at(bt + q + 0.5, 0.22, voicing(ch, 55, 3), vel - 16)


def build():
    s = Score(TITLE, 160, 2, 4, seed=53)
    violin = s.track("violin", 40, volume=110, pan=50, reverb=45)
    flute = s.track("flute", 73, volume=96, pan=36, reverb=45)
    clar = s.track("clarinet", 71, volume=104, pan=70, reverb=50)
    xylo = s.track("xylophone", 13, volume=100, pan=80, reverb=40)
    strings = s.track("strings", 48, volume=100, pan=60, reverb=45)
    brass = s.track("brass", 61, volume=104, pan=84, reverb=40)
    piccolo = s.track("piccolo", 72, volume=84, pan=30, reverb=40)
    pizz = s.track("pizzicato", 45, volume=104, pan=72, reverb=40)
    bass = s.track("bass", 43, volume=108, pan=64, reverb=30)
    dr = s.drums(volume=100, reverb=30)

    t = 0.0
    violin.seq(t, DIVE, 64, unit=S16, gate=0.85)
    strings.seq(t, DIVE, 48, unit=S16, gate=0.85, transpose=-12)
    for i, ch in enumerate(DIVE_CH):
        bass.note(t + i * BAR, 1.8, bass_pitch(ch, 28), 64)
    dr.roll(t + 6, 2, "snare", 40, 90, 0.125)
    t += len(DIVE_CH) * BAR

    rounds = [
        (0.5, "violin"),
        (0.7, "violin+flute"),
        (0.2, "clarinet"),
        (0.55, "xylophone"),
        (0.85, "strings+brass"),
        (1.0, "tutti"),
    ]
    for d, scoring in rounds:
        v = int(44 + 72 * d)
        for line, chords in ROUND:
            leads = {
                "violin": [(violin, 0)],
                "violin+flute": [(violin, 0), (flute, 12)],
                "clarinet": [(clar, -12)],
                "xylophone": [(xylo, 12), (violin, 0)],
                "strings+brass": [(violin, 0), (strings, 0), (flute, 12)],
                "tutti": [(violin, 0), (strings, 0), (flute, 12), (piccolo, 24), (xylo, 12)],
            }[scoring]
            for k, (tr, shift) in enumerate(leads):
                tr.seq(t, line, v - 5 * k, unit=S16, gate=0.8, transpose=shift)
            backing(bass, pizz if scoring != "strings+brass" else strings, t, chords, v - 4,
                    busy=d >= 0.7)
            nbars = len(chords)
            if scoring in ("strings+brass", "tutti"):
                for i, ch in enumerate(chords):
                    brass.chord_at(t + i * BAR, 0.4, voicing(ch, 55, 3), v - 6)
                    if scoring == "tutti":
                        brass.chord_at(t + i * BAR + 1.5, 0.3, voicing(ch, 55, 3), v - 14)
            if scoring == "clarinet":
                dr.grid(t, {"shaker": "x.x.x.x."}, S16, v - 10, bars=nbars)
            elif d < 0.8:
                dr.grid(t, {"kick": "x...x...", "snare": "....x...", "hat": "x.x.x.x."}, S16, v - 4, bars=nbars)
            else:
                dr.grid(t, {"kick": "x.x.x.x.", "snare": "....X...", "hat": "xxxxxxxx"}, S16, v, bars=nbars)
            if d >= 0.8 and line is THEME:
                dr.hit(t, "crash", v, 2)
            t += nbars * BAR
        if d >= 0.5:
            dr.roll(t - 1, 1, "snare", v - 30, v + 6, 0.125)
    # the last dive and the final hits
    for tr, shift, vv in ((violin, 0, 112), (strings, -12, 104), (flute, 12, 96), (piccolo, 12, 90)):
        tr.seq(t, DIVE, vv, unit=S16, gate=0.85, transpose=shift)
    for i, ch in enumerate(DIVE_CH):
        bass.note(t + i * BAR, 0.3, bass_pitch(ch, 28), 110)
        brass.chord_at(t + i * BAR, 0.4, voicing(ch, 55, 3), 108)
    dr.grid(t, {"kick": "x...x...", "snare": "....X...", "hat": "xxxxxxxx"}, S16, 112, bars=4)
    t += len(DIVE_CH) * BAR
    for at, ch in ((0, "Am"), (1.5, "Am")):
        bt = t + at
        for tr, low in ((brass, 57), (strings, 57), (violin, 69)):
            tr.chord_at(bt, 0.6 if at == 0 else 2.5, voicing(ch, low, 3), 118)
        bass.note(bt, 0.6 if at == 0 else 2.5, 33, 120)
        dr.hit(bt, "kick", 120)
        dr.hit(bt, "crash", 118, 2)
    return s
