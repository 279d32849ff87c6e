"""Greensleeves (traditional English). A minor, 6/8, dotted quarter = 54.

Four passes of verse and chorus over a picked guitar: a bare recorder
verse, oboe with harp and a light frame-drum groove, a full string
climax with choir and timpani, and a hushed flute farewell.
"""

from score import Score, voicing, bass_pitch

TITLE = "greensleeves"
ARTIST = "Rafe Dalmor"

# in eighth notes; the verse starts with an upbeat A
VERSE = ("C5:2 D5:1 E5:1.5 F5:0.5 E5:1 D5:2 B4:1 G4:1.5 A4:0.5 B4:1 "
         "C5:2 A4:1 A4:1.5 G#4:0.5 A4:1 B4:2 G#4:1 E4:2 A4:1 "
         "C5:2 D5:1 E5:1.5 F5:0.5 E5:1 D5:2 B4:1 G4:1.5 A4:0.5 B4:1 "
         "C5:1.5 B4:0.5 A4:1 G#4:1.5 F#4:0.5 G#4:1 A4:3 A4:3")
CHORUS = ("G5:3 G5:1.5 F#5:0.5 E5:1 D5:2 B4:1 G4:1.5 A4:0.5 B4:1 "
          "C5:2 A4:1 A4:1.5 G#4:0.5 A4:1 B4:2 G#4:1 E4:3 "
          "G5:3 G5:1.5 F#5:0.5 E5:1 D5:2 B4:1 G4:1.5 A4:0.5 B4:1 "
          "C5:1.5 B4:0.5 A4:1 G#4:1.5 F#4:0.5 G#4:1 A4:3 A4:2")
TUNE = VERSE + " " + CHORUS
# (chord, eighths) per bar or half bar
CHORDS = ([("Am", 6), ("G", 6), ("Am", 6), ("E", 6), ("Am", 6), ("G", 6), ("Am", 3), ("E", 3), ("Am", 6)]
          + [("C", 6), ("G", 6), ("Am", 6), ("E", 6), ("C", 6), ("G", 6), ("Am", 3), ("E", 3), ("Am", 6)])
BAR = 3.0  # beats (quarters) per 6/8 bar
E8 = 0.5


def guitar(track, t, ch, eighths, vel):
    b = bass_pitch(ch, 40)
    up = voicing(ch, 55, 3)
    pattern = [b, up[0], up[1], up[2], up[1], up[0]][:eighths]
    for i, p in enumerate(pattern):
        ring = 3 if i == 0 else (1.6 if i < len(pattern) - 1 else 1.0)  # let no note ring into the next chord
        track.note(t + i * E8, E8 * ring, p, vel - (0 if i == 0 else 10))


def build():
    s = Score(TITLE, 81, 6, 8, seed=7)
    s.nominal_bpm = 54  # dotted-quarter pulse
    gtr = s.track("nylon guitar", 24, volume=110, pan=52, reverb=60)
    recorder = s.track("recorder", 74, volume=96, pan=70, reverb=65)
    oboe = s.track("oboe", 68, volume=98, pan=60, reverb=65)
    flute = s.track("flute", 73, volume=96, pan=68, reverb=70)
    harp = s.track("harp", 46, volume=96, pan=82, reverb=70)
    strings = s.track("strings", 48, volume=106, pan=56, reverb=70)
    violin = s.track("violin", 40, volume=98, pan=44, reverb=70)
    choir = s.track("choir", 52, volume=84, pan=64, reverb=80)
    cello = s.track("cello", 42, volume=104, pan=66, reverb=60)
    timp = s.track("timpani", 47, volume=94, pan=64, reverb=60)
    dr = s.drums(volume=96, reverb=45)

    def accompany(t, vel, with_cello=False, with_harp=False, with_choir=False, with_timp=False):
        x = t
        for ch, n in CHORDS:
            guitar(gtr, x, ch, n, vel)
            if with_cello:
                cello.note(x, n * E8 * 0.95, bass_pitch(ch, 36), vel - 6)
            if with_harp and n == 6:
                # a rolled chord on the second pulse of the bar
                for i, p in enumerate(voicing(ch, 62, 3)):
                    harp.note(x + 1.5 + i * 0.25, 1.4 - i * 0.25, p, vel - 18)
            if with_choir:
                choir.chord_at(x, n * E8, voicing(ch, 57, 3), vel - 20)
            if with_timp and n == 6:
                timp.note(x, 0.5, bass_pitch(ch, 40), vel - 10)
            x += n * E8
        return x

    # intro: two bars of guitar, the upbeat closes the second
    t = 0.0
    guitar(gtr, t, "Am", 6, 52)
    guitar(gtr, t + BAR, "E", 6, 52)
    t = 2 * BAR
    recorder.note(t - E8, E8 * 0.9, 69, 60)  # upbeat A

    passes = [(0.25, "recorder"), (0.55, "oboe"), (1.0, "strings"), (0.35, "flute")]
    for n, (d, lead) in enumerate(passes):
        v = int(44 + 72 * d)
        if lead == "recorder":
            recorder.seq(t, TUNE, v, unit=E8, gate=0.95)
        elif lead == "oboe":
            oboe.seq(t, TUNE, v, unit=E8, gate=0.95)
        elif lead == "strings":
            strings.seq(t, TUNE, v, unit=E8, gate=1.0)
            violin.seq(t, TUNE, v - 10, unit=E8, gate=0.95, transpose=12)
            oboe.seq(t + 8 * BAR, CHORUS, v - 16, unit=E8, gate=0.95)
        else:
            flute.seq(t, TUNE, v, unit=E8, gate=0.95)
        end = accompany(t, v - 4, with_cello=n >= 1, with_harp=n in (1, 3),
                        with_choir=n == 2, with_timp=n == 2)
        # upbeat into the next pass
        if n + 1 < len(passes):
            nxt = [recorder, oboe, strings, flute][n + 1]
            nxt.note(end - E8, E8 * 0.9, 69, v)
        # frame-drum groove in 6/8 eighths
        bars = 16
        if n == 1:
            dr.grid(t, {"kick": "x.....", "tamb": "...x..", "shaker": "xoxxox"}, E8, v - 10, bars=bars)
        elif n == 2:
            dr.grid(t, {"kick": "x..x..", "snare": "...x..", "hat": "xoxxox"}, E8, v - 6,
                    bars=bars)
            for b in (0, 8):
                dr.hit(t + b * BAR, "crash", v, 3)
            dr.roll(t + 15 * BAR + 1.5, 1.5, "tom2", 60, 100, 0.25)
        elif n == 3:
            dr.grid(t, {"kick": "x.....", "shaker": "x..x.."}, E8, v - 16, bars=8)
        t = end
    # ending: slow down into a held A minor with a harp sweep
    s.tempo(t - 2 * BAR, 72)
    s.tempo(t - BAR, 62)
    guitar(gtr, t, "Am", 6, 60)
    for i, p in enumerate([45, 52, 57, 60, 64, 69, 72, 76, 81]):
        harp.note(t + i * 0.18, 4, p, 55 + i * 3)
    flute.note(t, 5, 81, 60)
    cello.note(t, 5, 45, 60)
    strings.chord_at(t, 5, [57, 60, 64], 48)
    for tr in (flute, cello, strings):
        tr.ramp(t, t + 5, 127, 50)
    return s
