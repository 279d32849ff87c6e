"""Canon in D (Pachelbel). D major, 4/4, 70 bpm.

The ground bass repeats every two bars; three upper voices play the same
line one cycle apart, as in the original canon. Soft drums join in the
middle, drop out for a quiet piano break, and return for the strongest
cycles before a slow close.
"""

from score import Score, voicing, bass_pitch

TITLE = "canon in d"
ARTIST = "Rafe Dalmor"

CHORDS = ["D", "A", "Bm", "F#m", "G", "D", "G", "A"]
GROUND = "D3 A2 B2 F#2 G2 D2 G2 A2"
CYCLE = 8.0  # beats

# upper-voice variations, eight beats each
VAR = {
    1: ("F#5 E5 D5 C#5 B4 A4 B4 C#5", 1.0),
    2: ("D5 C#5 B4 A4 G4 F#4 G4 E4", 1.0),
    3: ("D4 F#4 A4 G4 F#4 D4 F#4 E4 D4 B3 D4 A4 G4 B4 A4 G4", 0.5),
    4: ("F#5 D5 E5 C#5 D5 B4 C#5 A4 B4 G4 A4 F#4 G4 B4 A4 C#5", 0.5),
    5: ("F#5:4 D5:2 E5 F#5:4 C#5:2 E5 F#5:1 A4 B4 C#5 D5 E5 F#5 G5 G5:4 E5:2 C#5", 0.25),
    6: ("D5:4 B4:2 C#5 D5:4 A4:2 C#5 B4:1 D5 C#5 B4 A4 D5 C#5 D5 B4:4 A4:2 C#5", 0.25),
    7: ("D5 F#5 A5 F#5 C#5 E5 A5 E5 D5 F#5 B5 F#5 C#5 F#5 A5 F#5 "
        "B4 D5 G5 D5 A4 D5 F#5 D5 B4 D5 G5 B5 A5 G5 E5 C#5", 0.25),
    8: ("D5 C#5 D5 D4 C#4 A3 E4 F#4 D4 D5 C#5 B4 C#5 F#5 A5 B5 "
        "G5 F#5 E5 G5 F#5 E5 D5 C#5 B4 A4 G4 F#4 E4 G4 F#4 E4", 0.25),
}

# violin 1's line by cycle; violins 2 and 3 follow it one and two cycles later
LINE = [None, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 7, 8, 5, 6, 8, 1]
# overall dynamic by cycle (0 silent .. 1 strongest)
DYN = [0.35, 0.4, 0.45, 0.5, 0.58, 0.64, 0.7, 0.78, 0.82, 0.35, 0.38, 0.85, 0.92, 1.0, 1.0, 0.8, 0.6]
BREAK = (9, 10)  # quiet piano cycles


def vel(d, lo=38, hi=118):
    return lo + (hi - lo) * d


def build():
    s = Score(TITLE, 70, 4, 4, seed=11)
    vln1 = s.track("violin I", 40, volume=108, pan=44, reverb=70)
    vln2 = s.track("violin II", 40, volume=100, pan=84, reverb=70)
    vla = s.track("viola", 41, volume=96, pan=64, reverb=70)
    cello = s.track("cello", 42, volume=110, pan=60, reverb=60)
    cb = s.track("contrabass", 43, volume=100, pan=64, reverb=50)
    pad = s.track("strings", 48, volume=84, pan=64, reverb=80)
    harp = s.track("harp", 46, volume=92, pan=70, reverb=70)
    piano = s.track("piano", 0, volume=104, pan=58, reverb=60)
    timp = s.track("timpani", 47, volume=96, pan=64, reverb=60)
    dr = s.drums(volume=96)

    voices = [vln1, vln2, vla]
    ncycles = len(LINE)
    for c in range(ncycles):
        t = c * CYCLE
        d = DYN[c]
        in_break = c in BREAK
        # ground bass: cello always, in eighths with octave leaps when strong
        if d >= 0.8 and not in_break:
            for i, ch in enumerate(CHORDS):
                b = bass_pitch(ch, 38)
                cello.note(t + i, 0.45, b, vel(d, 50, 105))
                cello.note(t + i + 0.5, 0.45, b + 12, vel(d, 40, 92))
        else:
            cello.seq(t, GROUND, vel(d, 45, 100), gate=0.95)
        if c >= 4 and not in_break:
            cb.seq(t, GROUND, vel(d, 45, 100), gate=0.9, transpose=-12)
        # sustained pad from the second cycle, held back in the break
        if c >= 1:
            for i, ch in enumerate(CHORDS):
                pad.chord_at(t + i, 0.98, voicing(ch, 57, 3), vel(d, 30, 78) - (10 if in_break else 0))
        # canon voices
        if not in_break:
            for k, voice in enumerate(voices):
                idx = c - k
                if idx < 0 or LINE[idx] is None:
                    continue
                if idx in BREAK:
                    continue
                text, unit = VAR[LINE[idx]]
                voice.seq(t, text, vel(d, 42, 110) - 6 * k, unit=unit, gate=0.92)
                if d >= 0.9 and k == 0:
                    # strongest cycles: the harp doubles the lead an octave up
                    harp.seq(t, text, vel(d, 40, 90), unit=unit, gate=0.7, transpose=12)
        else:
            text, unit = VAR[LINE[c]]
            piano.seq(t, text, vel(d, 50, 100), unit=unit, gate=0.95)
            for i, ch in enumerate(CHORDS):
                piano.chord_at(t + i, 0.9, voicing(ch, 50, 3), vel(d, 30, 70))
        # harp arpeggios through the build
        if 3 <= c <= 8:
            for i, ch in enumerate(CHORDS):
                notes = voicing(ch, 62, 3)
                for j, p in enumerate([notes[0], notes[1], notes[2], notes[1]]):
                    harp.note(t + i + j * 0.25, 0.3, p, vel(d, 30, 80))
        # drums
        if in_break or c < 5:
            continue
        if c == 15 or c == 16:
            if c == 15:
                dr.grid(t, {"kick": "x.......x.......", "shaker": "x.x.x.x.x.x.x.x."}, 0.25, vel(d, 40, 95), bars=2)
            continue
        full = d >= 0.75
        pats = {
            "kick": "x.......x.x.....",
            "snare": "....x.......x..." if full else "................",
            "hat": "x.x.x.x.x.x.x.x." if full else "................",
            "shaker": "................" if full else "x.x.x.x.x.x.x.x.",
        }
        if c >= 13:
            pats["hat"] = "x.xxx.x.x.xxx.x."
        dr.grid(t, pats, 0.25, vel(d, 40, 100), bars=2)
        if c in (7, 11, 13):
            dr.hit(t, "crash", vel(d, 60, 110), 2)
        if c in (12, 14):
            dr.roll(t + 7, 1, "tom2", 60, 105, 0.25)
        if d >= 0.9:
            timp.note(t, 1, 50, vel(d, 50, 110))
            timp.note(t + 4, 1, 55, vel(d, 50, 100))
    # closing chord
    end = ncycles * CYCLE
    s.tempo(end - 4, 64)
    s.tempo(end - 2, 56)
    cello.note(end, 6, 38, 85)
    cb.note(end, 6, 26, 80)
    pad.chord_at(end, 6, [57, 62, 66, 69], 70)
    vln1.note(end, 6, 74, 80)
    vln2.note(end, 6, 78, 72)
    vla.note(end, 6, 69, 70)
    harp.chord_at(end, 4, [50, 57, 62, 66, 69, 74], 70)
    timp.note(end, 2, 50, 70)
    dr.hit(end, "crash", 70, 4)
    for tr in (vln1, vln2, vla, pad, cello, cb):
        tr.ramp(end, end + 6, 127, 60)
    return s
