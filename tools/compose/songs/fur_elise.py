"""Fur Elise (Beethoven). A minor, 3/8, eighth = 132 (quarter = 66).

Opens on solo piano, very soft. Strings and a light pulse come in with
the C major episode, drums with the next theme, and the third round puts
violins on the tune with choir and full kit before a quiet piano return
and a slowing close.
"""

from score import Score, voicing, bass_pitch

TITLE = "fur elise"
ARTIST = "Rafe Dalmor"

S16 = 0.25
BAR = 1.5  # beats per 3/8 bar
UP = "E5:1 D#5"
BODY = ("E5:1 D#5 E5 B4 D5 C5 A4:2 r:1 C4 E4 A4 B4:2 r:1 E4 G#4 B4 C5:2 r:1 E4 E5 D#5 "
        "E5:1 D#5 E5 B4 D5 C5 A4:2 r:1 C4 E4 A4 B4:2 r:1 E4 C5 B4")
END_REPEAT = "A4:2 r:2 E5:1 D#5"  # back to the theme
END_EPISODE = "A4:2 r:1 B4 C5 D5"  # into the episode
END_LAST = "A4:6"
EPISODE = ("E5:3 G4:1 F5 E5 D5:3 F4:1 E5 D5 C5:3 E4:1 D5 C5 B4:2 r:1 E4 E5 E4 "
           "E5:2 E6:2 r:1 D#5 E5:2 r:1 D#5 E5 D#5")
LH_BODY = ("r:6 A2:1 E3 A3 r:3 E2:1 E3 G#3 r:3 A2:1 E3 A3 r:3 "
           "r:6 A2:1 E3 A3 r:3 E2:1 E3 G#3 r:3")
LH_END = "A2:1 E3 A3 r:3"
LH_EPISODE = "C3:1 G3 C4 r:3 G2:1 G3 B3 r:3 A2:1 E3 A3 r:3 E2:1 E3 r:4 r:6 r:6"
BODY_CH = ["E", "Am", "E", "Am", "E", "Am", "E"]
END_CH = ["Am"]
EPISODE_CH = ["C", "G", "Am", "E", "E", "E"]


def build():
    s = Score(TITLE, 66, 3, 8, seed=29)
    s.nominal_bpm = 132  # eighth-note pulse
    piano = s.track("piano", 0, volume=116, pan=60, reverb=55)
    strings = s.track("strings", 49, volume=92, pan=64, reverb=75)
    violin = s.track("violins", 48, volume=100, pan=44, reverb=65)
    choir = s.track("choir", 52, volume=80, pan=70, reverb=80)
    cello = s.track("cello", 42, volume=100, pan=72, reverb=60)
    bass = s.track("bass", 33, volume=100, pan=64, reverb=35)
    celesta = s.track("celesta", 8, volume=90, pan=50, reverb=70)
    dr = s.drums(volume=96, reverb=40)

    # the form as blocks: (right hand, left hand, chords per bar)
    A = (BODY, LH_BODY, BODY_CH)
    B = (EPISODE, LH_EPISODE, EPISODE_CH)

    def block(end):
        rh = {"repeat": END_REPEAT, "episode": END_EPISODE, "last": END_LAST}[end]
        return (rh, LH_END, END_CH)

    passes = [
        # blocks, dynamic, scoring
        ([A, block("repeat"), A, block("episode")], 0.15, "solo"),
        ([B, A, block("repeat")], 0.4, "strings"),
        ([A, block("episode")], 0.6, "groove"),
        ([B, A, block("repeat"), A, block("episode")], 1.0, "full"),
        ([B, A, block("episode")], 0.3, "quiet"),
        ([B, A, block("last")], 0.5, "close"),
    ]
    t = BAR
    piano.seq(t - 0.5, UP, 44, unit=S16, gate=0.9)  # upbeat before the first bar
    last_end = t
    for blocks, d, scoring in passes:
        v = int(40 + 76 * d)
        start = t
        for rh, lh, chords in blocks:
            piano.seq(t, rh, v, unit=S16, gate=0.95)
            piano.seq(t, lh, v - 14, unit=S16, gate=1.0)
            if scoring == "full":
                violin.seq(t, rh, v - 10, unit=S16, gate=0.9)
                violin.seq(t, rh, v - 24, unit=S16, gate=0.9, transpose=12)
            if scoring == "quiet":
                celesta.seq(t, rh, v - 6, unit=S16, gate=0.9, transpose=12)
            for i, ch in enumerate(chords):
                bt = t + i * BAR
                if scoring in ("strings", "groove", "full", "close"):
                    strings.chord_at(bt, BAR * 0.98, voicing(ch, 52, 3), v - 26)
                if scoring in ("groove", "full", "close"):
                    cello.note(bt, BAR * 0.9, bass_pitch(ch, 36), v - 12)
                if scoring in ("groove", "full"):
                    bass.note(bt, 0.45, bass_pitch(ch, 28), v - 4)
                    bass.note(bt + 1.0, 0.4, bass_pitch(ch, 28) + 12, v - 18)
                if scoring == "full":
                    choir.chord_at(bt, BAR * 0.98, voicing(ch, 57, 3), v - 30)
                if scoring == "strings":
                    cello.note(bt, BAR * 0.9, bass_pitch(ch, 36), v - 22)
            nbars = len(chords)
            if scoring == "strings":
                dr.grid(t, {"kick": "x.....", "shaker": "x.x.x."}, S16, v - 16, bars=nbars)
            elif scoring == "groove":
                dr.grid(t, {"kick": "x.....", "snare": "....x.", "hat": "x.x.x."}, S16, v - 4, bars=nbars)
            elif scoring == "full":
                dr.grid(t, {"kick": "x..x..", "snare": "....X.", "hat": "xxxxxx"}, S16, v - 4, bars=nbars)
            elif scoring == "close":
                dr.grid(t, {"kick": "x.....", "hat": "x.x.x."}, S16, v - 20, bars=nbars)
            t += nbars * BAR
        if scoring == "full":
            for b in range(0, int(round((t - start) / BAR)), 4):
                dr.hit(start + b * BAR, "crash", v, 2)
            dr.roll(t - BAR, BAR, "tom2", 60, 110, 0.25)
        last_end = t
    # broaden the last bars
    s.tempo(last_end - 6 * BAR, 60)
    s.tempo(last_end - 3 * BAR, 52)
    s.tempo(last_end - BAR, 44)
    piano.chord_at(last_end - BAR, 4, [45, 57], 60)
    strings.chord_at(last_end - BAR, 4, [57, 60, 64], 50)
    strings.ramp(last_end - BAR, last_end + 3, 127, 40)
    return s
