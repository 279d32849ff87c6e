"""In the Hall of the Mountain King (Grieg). B minor, 4/4.

Five rounds of the theme (two phrases in B minor, two in F sharp) over a
staccato pedal bass. Each round adds instruments and drums and the tempo
climbs the whole way, from 88 to about 208 bpm, into a hammered coda.
"""

from score import Score, voicing

TITLE = "hall of the mountain king"
ARTIST = "Rafe Dalmor"

P1 = ("B3:1 C#4 D4 E4 F#4 D4 F#4:2 F4:1 C#4 F4:2 E4:1 C4 E4:2 "
      "B3:1 C#4 D4 E4 F#4 D4 F#4 B4 A4 F#4 D4 F#4 A4:4")
P1_END = ("B3:1 C#4 D4 E4 F#4 D4 F#4:2 F4:1 C#4 F4:2 E4:1 C4 E4:2 "
          "B3:1 C#4 D4 E4 F#4 D4 F#4 B4 A4 F#4 D4 C#4 B3:4")
P2 = ("F#4:1 G#4 A#4 B4 C#5 A#4 C#5:2 D5:1 A#4 D5:2 C#5:1 A#4 C#5:2 "
      "F#4:1 G#4 A#4 B4 C#5 A#4 C#5 F#5 E5 C#5 A#4 C#5 E5:4")
ROUND = [(P1, ["Bm", "F#", "Bm", "Bm"], "B"), (P1, ["Bm", "F#", "Bm", "Bm"], "B"),
         (P2, ["F#", "F#", "F#", "F#7"], "F#"), (P1_END, ["Bm", "F#", "Bm", "Bm"], "B")]
PHRASE = 16.0
ROUNDS = 5
START_BPM, END_BPM = 88.0, 208.0


def build():
    s = Score(TITLE, START_BPM, 4, 4, seed=23)
    pizz = s.track("pizzicato", 45, volume=112, pan=58, reverb=45)
    bassoon = s.track("bassoon", 70, volume=104, pan=70, reverb=45)
    clar = s.track("clarinet", 71, volume=100, pan=46, reverb=50)
    strings = s.track("strings", 48, volume=100, pan=64, reverb=50)
    violins = s.track("violins", 40, volume=96, pan=40, reverb=50)
    brass = s.track("brass", 61, volume=104, pan=80, reverb=45)
    trombone = s.track("trombone", 57, volume=100, pan=72, reverb=45)
    piccolo = s.track("piccolo", 72, volume=86, pan=50, reverb=50)
    bass = s.track("contrabass", 43, volume=108, pan=64, reverb=35)
    timp = s.track("timpani", 47, volume=104, pan=64, reverb=50)
    dr = s.drums(volume=100)

    total = ROUNDS * len(ROUND) * PHRASE
    # geometric acceleration, one tempo step per bar
    for bar in range(int(total // 4)):
        x = bar * 4 / total
        s.tempo(bar * 4, START_BPM * (END_BPM / START_BPM) ** x)

    t = 0.0
    for r in range(ROUNDS):
        for ph, (line, chords, key) in enumerate(ROUND):
            d = (r * 4 + ph) / (ROUNDS * 4 - 1)  # 0 .. 1 over the piece
            v = int(40 + 78 * d)
            # melody layers, building up
            pizz.seq(t, line, v + 6, unit=0.5, gate=0.5, transpose=-12)
            if r == 0 and ph >= 2:
                bassoon.seq(t, line, v - 4, unit=0.5, gate=0.6)
            if r >= 1:
                clar.seq(t, line, v, unit=0.5, gate=0.6)
                bassoon.seq(t, line, v - 6, unit=0.5, gate=0.6, transpose=-12)
            if r >= 2:
                strings.seq(t, line, v, unit=0.5, gate=0.55)
                violins.seq(t, line, v - 8, unit=0.5, gate=0.55, transpose=12)
            if r >= 3:
                brass.seq(t, line, v, unit=0.5, gate=0.6)
                trombone.seq(t, line, v - 6, unit=0.5, gate=0.6, transpose=-12)
            if r >= 4:
                piccolo.seq(t, line, v - 10, unit=0.5, gate=0.5, transpose=24)
            # pedal bass in staccato quarters and off-beat chords
            root, fifth = (35, 42) if key == "B" else (42, 37)
            for bar, ch in enumerate(chords):
                bt = t + bar * 4
                for q in range(4):
                    bass.note(bt + q, 0.35, root if q % 2 == 0 else fifth, v - 4)
                    if r >= 1:
                        strings.chord_at(bt + q + 0.5, 0.25, voicing(ch, 54, 3), v - 22)
                if r >= 2:
                    low, high = (47, 42) if key == "B" else (42, 49)
                    timp.note(bt, 0.5, low, v - 10)
                    timp.note(bt + 2, 0.5, high, v - 18)
            # drums
            pats = [
                {"kick": "x...x..."},
                {"kick": "x...x...", "rim": "..x...x."},
                {"kick": "x...x...", "snare": "..x...x.", "hat": "xxxxxxxx"},
                {"kick": "x.x.x.x.", "snare": "..x...x.", "hat": "xoxoxoxo"},
                {"kick": "x.x.x.x.", "snare": "..X..xX.", "open": "x.x.x.x.", "hat": ".x.x.x.x"},
            ][r]
            dr.grid(t, pats, 0.5, v, bars=4)
            if r >= 3:
                dr.hit(t, "crash", v + 5, 2)
            if r == 4:
                dr.hit(t + 8, "crash2", v + 5, 2)
            if r >= 2 and ph == 3:
                dr.roll(t + 14, 2, "snare", v - 30, v + 10, 0.25)
            t += PHRASE
    # coda: hammered chords, a timpani roll and the last B minor blow
    coda_hits = [("F#7", 0), ("Bm", 2), ("F#7", 4), ("Bm", 6), ("F#7", 8), ("Bm", 9),
                 ("F#7", 10), ("Bm", 11)]
    for ch, at in coda_hits:
        bt = t + at
        brass.chord_at(bt, 0.8, voicing(ch, 54, 4), 118)
        strings.chord_at(bt, 0.8, voicing(ch, 59, 4), 112)
        trombone.chord_at(bt, 0.8, voicing(ch, 42, 3), 112)
        bass.note(bt, 0.8, 35 if ch == "Bm" else 42, 118)
        timp.note(bt, 0.5, 47 if ch == "Bm" else 42, 118)
        dr.hit(bt, "kick", 120)
        dr.hit(bt, "crash", 112, 1)
    timp_roll_start = t + 12
    for i in range(16):
        timp.note(timp_roll_start + i * 0.125, 0.12, 47, 70 + i * 3)
    dr.roll(t + 12, 2, "snare", 60, 118, 0.125)
    end = t + 14
    brass.chord_at(end, 3, [59, 62, 66, 71], 124)
    strings.chord_at(end, 3, [59, 62, 66, 71, 74], 118)
    trombone.chord_at(end, 3, [35, 47, 54], 118)
    violins.chord_at(end, 3, [83, 86], 110)
    piccolo.note(end, 3, 95, 100)
    bass.note(end, 3, 35, 124)
    timp.note(end, 1, 47, 124)
    dr.hit(end, "kick", 124)
    dr.hit(end, "crash", 124, 3)
    dr.hit(end, "crash2", 118, 3)
    s.tempo(t, END_BPM)
    s.nominal_bpm = round(total / (s.seconds(total) / 60.0))  # mean tempo of the rounds
    return s
