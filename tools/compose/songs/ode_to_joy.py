"""Ode to Joy (Beethoven, Symphony No. 9). D major, then E major; 4/4, 120 bpm.

Four passes of the sixteen-bar tune: a quiet piano verse, strings with a
band groove, a brass march, and a tutti climax a tone higher; then a
broadened last phrase and a held chord.
"""

from score import Score, voicing, bass_pitch, fifth_pitch, parse, below

TITLE = "ode to joy"
ARTIST = "Rafe Dalmor"

A1 = "F#4 F#4 G4 A4 A4 G4 F#4 E4 D4 D4 E4 F#4 F#4:1.5 E4:0.5 E4:2"
A2 = "F#4:1 F#4 G4 A4 A4 G4 F#4 E4 D4 D4 E4 F#4 E4:1.5 D4:0.5 D4:2"
B = "E4:1 E4 F#4 D4 E4 F#4:0.5 G4 F#4:1 D4 E4 F#4:0.5 G4 F#4:1 E4 D4 E4 A3:2"
TUNE = A1 + " " + A2 + " " + B + " " + A2
# one chord per half bar
CH_A1 = ["D", "D", "A", "A", "D", "D", "D", "A"]
CH_A2 = ["D", "D", "A", "A", "D", "D", "A", "D"]
CH_B = ["A", "D", "A", "D", "A", "A", "E7", "A"]
CHORDS = CH_A1 + CH_A2 + CH_B + CH_A2
PASS = 64.0


def tr_chord(ch, semis):
    """Transpose a chord symbol (sharps only) by a number of semitones."""
    names = ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]
    root = ch[:2] if len(ch) > 1 and ch[1] == "#" else ch[:1]
    return names[(names.index(root) + semis) % 12] + ch[len(root):]


def harmony(track, t, line, chords, vel, transpose=0, gate=0.9):
    """A second voice: the nearest chord tone a third or more below the tune."""
    for at, length, pitches, _ in parse(line):
        ch = tr_chord(chords[int(at // 2)], transpose)
        p = pitches[0] + transpose
        track.note(t + at, length * gate, below(p, ch), vel)


def build():
    s = Score(TITLE, 120, 4, 4, seed=5)
    piano = s.track("piano", 0, volume=108, pan=56, reverb=50)
    flute = s.track("flute", 73, volume=96, pan=44, reverb=60)
    violins = s.track("violins", 48, volume=104, pan=48, reverb=55)
    clar = s.track("clarinet", 71, volume=92, pan=78, reverb=55)
    brass = s.track("brass", 61, volume=104, pan=70, reverb=50)
    horns = s.track("horns", 60, volume=100, pan=84, reverb=55)
    choir = s.track("choir", 52, volume=92, pan=64, reverb=70)
    pad = s.track("strings pad", 49, volume=88, pan=64, reverb=70)
    bass = s.track("bass", 32, volume=110, pan=64, reverb=30)
    timp = s.track("timpani", 47, volume=100, pan=64, reverb=50)
    dr = s.drums(volume=100)

    # intro: four bars of held chords and a growing snare
    t = 0.0
    for i, ch in enumerate(["D", "G", "D/A", "A7"]):
        pad.chord_at(t + i * 4, 3.9, voicing(ch, 57, 3), 50 + i * 6)
        bass.note(t + i * 4, 3.5, bass_pitch(ch, 38), 60 + i * 4)
        dr.hit(t + i * 4, "kick", 50 + i * 8)
        dr.hit(t + i * 4 + 2, "kick", 40 + i * 8)
    dr.roll(t + 14, 2, "snare", 30, 80, 0.25)
    t = 16.0

    passes = [
        # semitones, dynamic (0..1)
        (0, 0.3),
        (0, 0.55),
        (0, 0.75),
        (2, 1.0),
    ]
    for n, (k, d) in enumerate(passes):
        v = int(45 + 70 * d)
        chords = [tr_chord(c, k) for c in CHORDS]
        if n == 0:
            piano.seq(t, TUNE, v + 10, gate=0.95, transpose=k + 12)
            flute.seq(t + 32, B + " " + A2, v - 5, transpose=k + 12)  # joins for the second half
            for i, ch in enumerate(chords):
                piano.chord_at(t + i * 2, 1.8, voicing(ch, 50, 3), v - 18)
                piano.note(t + i * 2, 1.8, bass_pitch(ch, 38), v - 12)
        elif n == 1:
            violins.seq(t, TUNE, v, gate=0.95, transpose=k + 12)
            harmony(clar, t, TUNE, CHORDS, v - 14, k + 12)
        elif n == 2:
            brass.seq(t, TUNE, v, gate=0.8, transpose=k + 12)
            harmony(horns, t, TUNE, CHORDS, v - 10, k + 12, 0.8)
            violins.seq(t + 32, B + " " + A2, v - 14, gate=0.9, transpose=k + 24)
        else:
            brass.seq(t, TUNE, v, gate=0.85, transpose=k + 12)
            violins.seq(t, TUNE, v - 6, gate=0.95, transpose=k + 24)
            choir.seq(t, TUNE, v - 20, gate=1.0, transpose=k + 12)
            harmony(horns, t, TUNE, CHORDS, v - 8, k + 12, 0.85)
            flute.seq(t, TUNE, v - 20, transpose=k + 24)
        # accompaniment
        for i, ch in enumerate(chords):
            bt = t + i * 2
            if n >= 1:
                pad.chord_at(bt, 1.95, voicing(ch, 54 + k, 3), v - 30)
                root, fifth = bass_pitch(ch, 38), fifth_pitch(ch, 38)
                if n == 1:
                    bass.note(bt, 0.9, root, v - 6)
                    bass.note(bt + 1, 0.9, fifth, v - 14)
                else:
                    for e in range(4):
                        bass.note(bt + e * 0.5, 0.4, root if e % 2 == 0 else root + 12, v - 8)
            else:
                bass.note(bt, 1.8, bass_pitch(ch, 38), v - 10)
            if n >= 2 and i % 2 == 0:
                timp.note(bt, 0.5, bass_pitch(ch, 40), v - 12)
        # drums: none in the quiet verse except a soft pulse in its second half
        if n == 0:
            dr.grid(t + 32, {"kick": "x...x...", "shaker": "x.x.x.x."}, 0.5, 50, bars=8)
        elif n == 1:
            dr.grid(t, {"kick": "x...x.x.", "snare": "..x...x.", "hat": "xxxxxxxx"}, 0.5, v, bars=16)
        elif n == 2:
            dr.grid(t, {"kick": "x...x...", "snare": "..x.xxx.", "hat": "x.x.x.x."}, 0.5, v, bars=16)
        else:
            dr.grid(t, {"kick": "x.x.x.x.", "snare": "..X...X.", "open": "x.x.x.x.", "hat": ".x.x.x.x"},
                    0.5, v, bars=16)
        if n >= 1:
            for b in range(0, 16, 4):
                dr.hit(t + b * 4, "crash", v + (6 if n == 3 else -10), 2)
        t += PASS
        if n == 2:
            # one-bar lift into the higher key
            brass.chord_at(t, 3.5, voicing("B7", 57, 4), 100)
            bass.note(t, 3.5, 35, 100)
            dr.roll(t, 4, "snare", 60, 118, 0.25)
            timp.note(t, 0.5, 47, 100)
            t += 4
    # coda: the last phrase broadened
    k = 2
    s.tempo(t + 8, 112)
    s.tempo(t + 12, 100)
    s.tempo(t + 14, 88)
    last = "D4:1 D4 E4 F#4 E4:1.5 D4:0.5 D4:2"
    brass.seq(t, last, 112, gate=0.9, transpose=k + 12)
    violins.seq(t, last, 104, gate=0.95, transpose=k + 24)
    brass.seq(t + 8, last, 118, gate=0.95, transpose=k + 12)
    violins.seq(t + 8, last, 110, gate=0.95, transpose=k + 24)
    choir.seq(t + 8, last, 95, gate=1.0, transpose=k + 12)
    for i, ch in enumerate(["D", "D", "A", "D", "D", "D", "A", "D"]):
        c = tr_chord(ch, k)
        pad.chord_at(t + i * 2, 1.95, voicing(c, 56, 3), 90)
        bass.note(t + i * 2, 1.9, bass_pitch(c, 38), 105)
        dr.hit(t + i * 2, "kick", 105)
    dr.roll(t + 14, 2, "snare", 70, 120, 0.125)
    end = t + 16
    for tr_, notes in ((brass, [52, 56, 59, 64]), (pad, [52, 56, 59, 64, 68]),
                       (choir, [64, 68, 71]), (violins, [76, 80, 83])):
        tr_.chord_at(end, 4, notes, 112)
    bass.note(end, 4, 28, 115)
    timp.note(end, 1, 40, 118)
    dr.hit(end, "kick", 120)
    dr.hit(end, "crash", 120, 4)
    return s
