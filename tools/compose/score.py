"""Score model and a compact text notation for our arrangements.

Time is counted in beats, where one beat is a quarter note. A melody is
written as whitespace-separated tokens:

    NOTE[:DUR][MARKS]

NOTE   a pitch such as C4, F#5, Bb3 (C4 = MIDI 60), a chord C4+E4+G4, or r (rest)
DUR    length in units of the `unit` argument (1, 2, 1.5, 3/2, ...); when it is
       left out the previous token's length is used
MARKS  ' staccato, _ legato (full length), > accent, ^ strong accent,
       ~ soft (ghost)

`Track.seq` lays such a line out from a start time and returns the time at
which it ends, so sections can be chained.
"""

import random

from midi import MidiFile

PPQ = 480

_PITCH_CLASS = {"c": 0, "d": 2, "e": 4, "f": 5, "g": 7, "a": 9, "b": 11}


def pitch(name):
    """'C#4' -> 61. Accidentals: # and b, any number of them."""
    s = name.strip()
    pc = _PITCH_CLASS[s[0].lower()]
    i = 1
    while i < len(s) and s[i] in "#b":
        pc += 1 if s[i] == "#" else -1
        i += 1
    octave = int(s[i:])
    return 12 * (octave + 1) + pc


# chord qualities as semitone offsets above the root
_QUALITIES = {
    "": (0, 4, 7),
    "m": (0, 3, 7),
    "7": (0, 4, 7, 10),
    "m7": (0, 3, 7, 10),
    "maj7": (0, 4, 7, 11),
    "6": (0, 4, 7, 9),
    "m6": (0, 3, 7, 9),
    "dim": (0, 3, 6),
    "dim7": (0, 3, 6, 9),
    "m7b5": (0, 3, 6, 10),
    "aug": (0, 4, 8),
    "sus4": (0, 5, 7),
    "sus2": (0, 2, 7),
    "9": (0, 4, 7, 10, 14),
    "5": (0, 7),
}


def _pc(name):
    pc = _PITCH_CLASS[name[0].lower()]
    for ch in name[1:]:
        pc += 1 if ch == "#" else -1
    return pc % 12


def chord(symbol):
    """'F#m7/C#' -> (root pitch class, intervals, bass pitch class)."""
    bass = None
    if "/" in symbol:
        symbol, bass_name = symbol.split("/")
        bass = _pc(bass_name)
    n = 1
    while n < len(symbol) and symbol[n] in "#b":
        n += 1
    root = _pc(symbol[:n])
    quality = symbol[n:]
    if quality not in _QUALITIES:
        raise ValueError(f"unknown chord quality in {symbol!r}")
    return root, _QUALITIES[quality], root if bass is None else bass


def chord_tones(symbol):
    root, ivs, _ = chord(symbol)
    return sorted({(root + i) % 12 for i in ivs})


def voicing(symbol, low, count=3):
    """The `count` chord tones at or above MIDI pitch `low`, ascending."""
    tones = chord_tones(symbol)
    out = []
    p = low
    while len(out) < count:
        if p % 12 in tones:
            out.append(p)
        p += 1
    return out


def bass_pitch(symbol, low=36):
    """The chord's bass note in the octave starting at `low`."""
    _, _, bass = chord(symbol)
    p = low
    while p % 12 != bass:
        p += 1
    return p


def fifth_pitch(symbol, low=36):
    root, ivs, _ = chord(symbol)
    target = (root + (7 if 7 in ivs else ivs[-1])) % 12
    p = low
    while p % 12 != target:
        p += 1
    return p


def _parse_dur(text):
    if "/" in text:
        a, b = text.split("/")
        return float(a) / float(b)
    return float(text)


def parse(text, unit=1.0):
    """Notation -> [(offset, length, [pitches], marks)]; rests give no entry."""
    out = []
    dur = 1.0
    t = 0.0
    for token in text.split():
        marks = ""
        while token and token[-1] in "'_>^~":
            marks += token[-1]
            token = token[:-1]
        if ":" in token:
            token, d = token.split(":")
            dur = _parse_dur(d)
        length = dur * unit
        if token.lower() != "r":
            out.append((t, length, [pitch(n) for n in token.split("+")], marks))
        t += length
    return out


def line_length(text, unit=1.0):
    """Total length of a notation line, rests included."""
    dur = 1.0
    t = 0.0
    for token in text.split():
        token = token.rstrip("'_>^~")
        if ":" in token:
            dur = _parse_dur(token.split(":")[1])
        t += dur * unit
    return t


def below(p, symbol, gap=3):
    """Highest tone of the chord at least `gap` semitones under pitch p."""
    tones = chord_tones(symbol)
    q = p - gap
    while q % 12 not in tones:
        q -= 1
    return q


class Track:
    def __init__(self, score, name, channel, program, volume, pan, reverb, chorus, seed):
        self.score = score
        self.name = name
        self.channel = channel
        self.program = program
        self.volume = volume
        self.pan = pan
        self.reverb = reverb
        self.chorus = chorus
        self.notes = []  # (start, length, pitch, velocity) in beats
        self.controls = []  # (time, controller, value)
        self.rng = random.Random(seed)
        self.humanize = 4

    # ---- single events -------------------------------------------------
    def note(self, t, length, p, vel):
        v = vel + self.rng.randint(-self.humanize, self.humanize) if self.humanize else vel
        self.notes.append((t, length, p, max(1, min(127, int(round(v))))))

    def chord_at(self, t, length, pitches, vel):
        for p in pitches:
            self.note(t, length, p, vel)

    def cc(self, t, number, value):
        self.controls.append((t, number, value))

    def expression(self, t, value):
        self.cc(t, 11, value)

    def ramp(self, t0, t1, v0, v1, number=11, steps=None):
        """Controller ramp (expression by default) for swells and fades."""
        steps = steps or max(2, int((t1 - t0) * 4))
        for i in range(steps + 1):
            x = i / steps
            self.cc(t0 + (t1 - t0) * x, number, v0 + (v1 - v0) * x)

    # ---- notation ------------------------------------------------------
    def seq(self, t, text, vel=80, unit=1.0, gate=0.9, transpose=0):
        end = t
        for at, length, pitches, marks in parse(text, unit):
            g = gate
            v = vel
            if "'" in marks:
                g = 0.45
            if "_" in marks:
                g = 1.0
            if ">" in marks:
                v += 14
            if "^" in marks:
                v += 26
            if "~" in marks:
                v -= 22
            for p in pitches:
                self.note(t + at, length * g, p + transpose, v)
            end = t + at + length
        return max(end, t + line_length(text, unit))


class DrumTrack(Track):
    KIT = {
        "kick": 36, "kick2": 35, "snare": 38, "rim": 37, "clap": 39, "esnare": 40,
        "hat": 42, "pedal": 44, "open": 46, "crash": 49, "crash2": 57, "ride": 51,
        "bell": 53, "tamb": 54, "cowbell": 56, "splash": 55, "china": 52,
        "tom1": 50, "tom2": 48, "tom3": 47, "tom4": 45, "tom5": 43, "tom6": 41,
        "tri": 81, "mtri": 80, "shaker": 70, "cabasa": 69, "clave": 75,
        "wood": 76, "wood2": 77, "cym": 49,
    }

    def hit(self, t, name, vel=90, length=0.25):
        self.note(t, length, self.KIT[name], vel)

    def grid(self, t, patterns, step, vel=90, bars=1, swing=0.0):
        """Lay a one-bar grid (strings of . o x X per instrument) `bars` times.

        o soft, x normal, X accented, g ghost. `swing` delays every second
        step by that fraction of a step.
        """
        length = max(len(p) for p in patterns.values())
        for b in range(bars):
            start = t + b * length * step
            for name, pat in patterns.items():
                for i, ch in enumerate(pat):
                    if ch == ".":
                        continue
                    v = {"g": vel - 45, "o": vel - 25, "x": vel, "X": vel + 22}[ch]
                    at = start + i * step + (swing * step if i % 2 else 0.0)
                    self.hit(at, name, v)
        return t + bars * length * step

    def roll(self, t, length, name="snare", v0=50, v1=110, rate=0.125):
        n = int(round(length / rate))
        for i in range(n):
            self.hit(t + i * rate, name, v0 + (v1 - v0) * i / max(1, n - 1))
        return t + length


class Score:
    def __init__(self, title, bpm, num=4, den=4, seed=1):
        self.title = title
        self.tempos = [(0.0, float(bpm))]
        self.timesigs = [(0.0, num, den)]
        self.markers = []
        self.tracks = []
        self.nominal_bpm = bpm
        self.seed = seed
        self._next_channel = 0
        self.end = None

    def track(self, name, program, volume=100, pan=64, reverb=50, chorus=0):
        ch = self._next_channel
        if ch == 9:
            ch += 1
        if ch > 15:
            raise ValueError("out of MIDI channels")
        self._next_channel = ch + 1
        t = Track(self, name, ch, program, volume, pan, reverb, chorus, self.seed * 97 + ch)
        self.tracks.append(t)
        return t

    def drums(self, name="drums", volume=100, pan=64, reverb=30):
        t = DrumTrack(self, name, 9, 0, volume, pan, reverb, 0, self.seed * 97 + 9)
        self.tracks.append(t)
        return t

    def tempo(self, t, bpm):
        self.tempos.append((float(t), float(bpm)))

    def tempo_ramp(self, t0, t1, bpm0, bpm1, steps=None):
        steps = steps or max(2, int(t1 - t0))
        for i in range(steps):
            self.tempo(t0 + (t1 - t0) * i / steps, bpm0 + (bpm1 - bpm0) * i / steps)

    def mark(self, t, text):
        self.markers.append((t, text))

    def seconds(self, beat):
        """Clock time of a beat through the tempo map."""
        tempos = sorted(self.tempos)
        secs = 0.0
        for i, (t, bpm) in enumerate(tempos):
            nxt = tempos[i + 1][0] if i + 1 < len(tempos) else None
            if nxt is not None and nxt < beat:
                secs += (nxt - t) * 60.0 / bpm
            else:
                secs += (beat - t) * 60.0 / bpm
                break
        return secs

    def music_end(self):
        return max(n[0] + n[1] for tr in self.tracks for n in tr.notes)

    def save(self, path, tail_seconds=3.0):
        mf = MidiFile(PPQ)
        tick = lambda b: int(round(b * PPQ))
        conductor = mf.add_track(self.title)
        for t, bpm in sorted(self.tempos):
            conductor.tempo(tick(t), bpm)
        for t, num, den in self.timesigs:
            conductor.time_signature(tick(t), num, den)
        for t, text in self.markers:
            conductor.marker(tick(t), text)
        end = self.music_end()
        last_bpm = sorted(self.tempos)[-1][1]
        end_tick = tick(end + tail_seconds * last_bpm / 60.0)
        for tr in self.tracks:
            mt = mf.add_track(tr.name)
            ch = tr.channel
            if ch != 9:
                mt.program(0, ch, tr.program)
            mt.control(0, ch, 7, tr.volume, setup=True)
            mt.control(0, ch, 10, tr.pan, setup=True)
            mt.control(0, ch, 91, tr.reverb, setup=True)
            mt.control(0, ch, 93, tr.chorus, setup=True)
            mt.control(0, ch, 11, 127, setup=True)
            for t, number, value in tr.controls:
                mt.control(tick(t), ch, number, value)
            # a re-struck pitch ends the previous one, so no note-off cuts a new note
            notes = sorted(tr.notes)
            open_until = {}
            trimmed = []
            for idx in range(len(notes) - 1, -1, -1):
                t, length, p, v = notes[idx]
                start, stop = tick(t), tick(t + length)
                nxt = open_until.get(p)
                if nxt is not None and stop > nxt:
                    stop = nxt
                if stop > start:
                    trimmed.append((start, stop - start, p, v))
                open_until[p] = start
            for start, length, p, v in trimmed:
                mt.note(start, length, ch, p, v)
        return mf, end_tick

    def write(self, path, tail_seconds=3.0):
        mf, end_tick = self.save(path, tail_seconds)
        mf.save(path, end_tick)
        return self.seconds(self.music_end()) + tail_seconds
