"""Turkish March (Mozart, Rondo alla Turca). A minor / A major, 2/4, 126 bpm.

Rondo form: the A minor theme, its C major answer, and a stamping A major
refrain with a janissary band (bass drum, cymbals, triangle). Piano leads
the quiet sections; the refrains are the loudest, the clarinet episode
the softest.
"""

from score import Score, voicing, bass_pitch

TITLE = "turkish march"
ARTIST = "Ilse Ventor"

S16 = 0.25
UP = "B4:1 A4 G#4 A4"  # upbeat, the last half of the bar before
A = ("C5:2 r:2 D5:1 C5 B4 C5 E5:2 r:2 F5:1 E5 D#5 E5 B5:1 A5 G#5 A5 B5 A5 G#5 A5 "
     "C6:4 A5:2 B5:2 C6:2 B5 A5 G#5 A5:2 E5 F5 D5 C5:4 B4:3 A4:1 A4:4 r:4")
A_CH = ["Am", "Am", "Am", "Am", "Am", "E", "Am", "Am", "Am", "E", "Am", "Dm", "Am/E", "E7", "Am", "Am"]
B = ("E5:2 F5 G5 G5 A5:1 G5 F5 E5 D5:4 E5:2 F5 G5 G5 A5:1 G5 F5 E5 D5:4 "
     "C5:2 D5 E5 E5 F5:1 E5 D5 C5 B4:4 C5:2 A4 B4 G#4 A4:4 r:4")
B_CH = ["C", "C", "F", "G", "C", "C", "F", "G", "Am", "Am", "Dm", "E", "Am", "E", "Am", "Am"]
R = ("A5:2 B5 C#6 C#6 A5:1 B5 C#6 B5 A5:2 G#5 F#5:2 G#5 A5 A5 F#5:1 G#5 A5 G#5 F#5:2 E5 "
     "D5:2 E5 F#5 F#5 D5:1 E5 F#5 E5 D5:2 C#5 B4:2 C#5 D5 B4 A4:4 E5:4")
R_CH = ["A", "A", "A", "E", "F#m", "F#m", "F#m", "E", "D", "D", "D", "A", "E", "E7", "A", "A"]
CODA = ("A5:2 C#6 E6 C#6 D6:2 B5 G#5 E5 A5:2 C#6 E6 C#6 D6:2 B5 G#5 E5 "
        "A5:4 E5 A5 E5 A5:4 r:4 A5:4 r:4")
CODA_CH = ["A", "A", "E7", "E7", "A", "A", "E7", "E7", "A", "E", "A", "E", "A", "A", "A", "A"]
PHRASE = 16.0  # 8 bars of 2/4


def left_hand(track, t, chords, vel, style):
    """One chord per beat. alberti: bass + repeated triad in 8ths; stamp: octave bass, accented chord."""
    for i, ch in enumerate(chords):
        bt = t + i
        b = bass_pitch(ch, 45)
        tri = voicing(ch, 57, 3)
        if style == "alberti":
            track.note(bt, 0.45, b, vel)
            track.chord_at(bt + 0.5, 0.4, tri, vel - 14)
        else:
            track.chord_at(bt, 0.45, [b - 12, b], vel + 4)
            track.chord_at(bt + 0.5, 0.35, tri, vel + 8)


def build():
    s = Score(TITLE, 126, 2, 4, seed=3)
    piano = s.track("piano", 0, volume=112, pan=60, reverb=40)
    pizz = s.track("pizzicato", 45, volume=100, pan=76, reverb=45)
    strings = s.track("strings", 48, volume=100, pan=50, reverb=50)
    flute = s.track("flute", 73, volume=96, pan=40, reverb=50)
    clar = s.track("clarinet", 71, volume=100, pan=70, reverb=55)
    brass = s.track("brass", 61, volume=104, pan=84, reverb=45)
    piccolo = s.track("piccolo", 72, volume=88, pan=36, reverb=50)
    glock = s.track("glockenspiel", 9, volume=84, pan=90, reverb=55)
    bass = s.track("bass", 43, volume=104, pan=64, reverb=35)
    dr = s.drums(volume=104, reverb=35)

    sections = [
        # (phrases, dynamic, scoring)
        (["A", "A"], 0.35, "piano"),
        (["B", "A"], 0.5, "piano+"),
        (["R", "R"], 0.9, "band"),
        (["A", "A"], 0.65, "strings"),
        (["B", "A"], 0.25, "clarinet"),
        (["R", "R"], 1.0, "band"),
        (["B", "A"], 0.8, "tutti"),
    ]
    lines = {"A": (A, A_CH), "B": (B, B_CH), "R": (R, R_CH)}
    t = 1.0  # room for the first upbeat
    for phrases, d, scoring in sections:
        v = int(44 + 72 * d)
        for name in phrases:
            line, chords = lines[name]
            leads = {
                "piano": [(piano, 0)], "piano+": [(piano, 0)],
                "band": [(piano, 0), (brass, -12), (piccolo, 12), (glock, 12), (strings, 0)],
                "strings": [(strings, 0), (flute, 12)],
                "clarinet": [(clar, -12)],
                "tutti": [(piano, 0), (strings, 0), (flute, 12), (brass, 0)],
            }[scoring]
            for k, (tr, shift) in enumerate(leads):
                vv = v - 6 * k
                if name == "A":
                    tr.seq(t - 1, UP, vv, unit=S16, gate=0.8, transpose=shift)
                tr.seq(t, line, vv, unit=S16, gate=0.8 if name != "R" else 0.6, transpose=shift)
            style = "stamp" if name == "R" else "alberti"
            if scoring in ("piano", "piano+", "band", "tutti"):
                left_hand(piano, t, chords, v - 10, style)
            if scoring in ("piano+", "clarinet", "strings"):
                for i, ch in enumerate(chords):
                    pizz.note(t + i, 0.4, bass_pitch(ch, 45), v - 8)
                    if scoring != "strings":
                        pizz.chord_at(t + i + 0.5, 0.3, voicing(ch, 57, 2), v - 20)
                    else:
                        strings.chord_at(t + i + 0.5, 0.3, voicing(ch, 57, 3), v - 24)
            if scoring in ("band", "tutti", "strings"):
                for i, ch in enumerate(chords):
                    bass.note(t + i, 0.45, bass_pitch(ch, 33), v)
                    bass.note(t + i + 0.5, 0.4, bass_pitch(ch, 33) + 12, v - 14)
            # drums on 16th steps, one bar per grid
            if scoring == "piano":
                pass
            elif scoring == "piano+":
                dr.grid(t, {"kick": "x.......", "hat": "x...x..."}, S16, v - 10, bars=8)
            elif scoring == "clarinet":
                dr.grid(t, {"tri": "x.......", "shaker": "..x...x."}, S16, v - 10, bars=8)
            elif scoring == "strings":
                dr.grid(t, {"kick": "x...x...", "snare": "....x...", "hat": "x.x.x.x.", "tri": "..x...x."},
                        S16, v, bars=8)
            else:
                dr.grid(t, {"kick": "x...x.x.", "snare": "..x.x..x", "tri": "x.x.x.x.", "tamb": "..x...x."},
                        S16, v, bars=8)
                for b in range(0, 8, 2):
                    dr.hit(t + b * 2, "crash", v + (4 if name == "R" else -8), 1)
            t += PHRASE
    # coda: arpeggios and the last stamps
    v = 118
    for tr, shift in ((piano, 0), (brass, -12), (strings, 0), (piccolo, 12), (glock, 12)):
        tr.seq(t, CODA, v, unit=S16, gate=0.7, transpose=shift)
    left_hand(piano, t, CODA_CH, v - 8, "stamp")
    for i, ch in enumerate(CODA_CH):
        bass.note(t + i, 0.45, bass_pitch(ch, 33), v)
    dr.grid(t, {"kick": "x...x.x.", "snare": "..x.x..x", "tri": "x.x.x.x."}, S16, v, bars=6)
    dr.hit(t, "crash", v, 1)
    end = t + PHRASE - 2
    dr.hit(t + 12, "crash", v, 1)
    dr.hit(end, "crash", v + 6, 3)
    dr.hit(end, "kick", v + 6)
    bass.note(end, 2, 33, v)
    brass.chord_at(end, 2, [57, 61, 64, 69], v)
    return s
