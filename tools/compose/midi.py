"""Minimal Standard MIDI File (format 1) writer.

Events are collected per track as (tick, priority, bytes); the writer sorts
them, turns absolute ticks into delta times and frames each track chunk.
Priority orders events on the same tick: meta and controller set-up first,
note-offs before note-ons so a re-struck pitch is not cut short.
"""

import struct

PRIO_META = 0
PRIO_SETUP = 1
PRIO_NOTE_OFF = 2
PRIO_CONTROL = 3
PRIO_NOTE_ON = 4


def _vlq(value):
    """Variable-length quantity as used for delta times and meta lengths."""
    if value < 0:
        raise ValueError("negative delta time")
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


class MidiTrack:
    def __init__(self, name=None):
        self.events = []
        if name:
            self.meta(0, 0x03, name.encode("ascii", "replace"))

    def meta(self, tick, kind, data):
        self.events.append((tick, PRIO_META, bytes([0xFF, kind]) + _vlq(len(data)) + data))

    def tempo(self, tick, bpm):
        usec = int(round(60_000_000 / bpm))
        self.meta(tick, 0x51, usec.to_bytes(3, "big"))

    def time_signature(self, tick, num, den):
        power = {1: 0, 2: 1, 4: 2, 8: 3, 16: 4}[den]
        self.meta(tick, 0x58, bytes([num, power, 24, 8]))

    def marker(self, tick, text):
        self.meta(tick, 0x06, text.encode("ascii", "replace"))

    def program(self, tick, channel, program):
        self.events.append((tick, PRIO_SETUP, bytes([0xC0 | channel, program & 0x7F])))

    def control(self, tick, channel, number, value, setup=False):
        prio = PRIO_SETUP if setup else PRIO_CONTROL
        value = max(0, min(127, int(value)))
        self.events.append((tick, prio, bytes([0xB0 | channel, number & 0x7F, value])))

    def note(self, tick, length, channel, pitch, velocity):
        if not 0 <= pitch <= 127:
            raise ValueError(f"pitch {pitch} out of MIDI range")
        velocity = max(1, min(127, int(velocity)))
        length = max(1, length)
        self.events.append((tick, PRIO_NOTE_ON, bytes([0x90 | channel, pitch, velocity])))
        self.events.append((tick + length, PRIO_NOTE_OFF, bytes([0x80 | channel, pitch, 0])))

    def last_tick(self):
        return max((e[0] for e in self.events), default=0)

    def encode(self, end_tick=None):
        events = sorted(self.events, key=lambda e: (e[0], e[1]))
        end = max(end_tick or 0, events[-1][0] if events else 0)
        body = bytearray()
        now = 0
        for tick, _, data in events:
            body += _vlq(tick - now) + data
            now = tick
        body += _vlq(end - now) + b"\xFF\x2F\x00"
        return b"MTrk" + struct.pack(">I", len(body)) + bytes(body)


class MidiFile:
    def __init__(self, ppq=480):
        self.ppq = ppq
        self.tracks = []

    def add_track(self, name=None):
        track = MidiTrack(name)
        self.tracks.append(track)
        return track

    def to_bytes(self, end_tick=None):
        header = b"MThd" + struct.pack(">IHHH", 6, 1, len(self.tracks), self.ppq)
        return header + b"".join(t.encode(end_tick) for t in self.tracks)

    def save(self, path, end_tick=None):
        with open(path, "wb") as f:
            f.write(self.to_bytes(end_tick))
