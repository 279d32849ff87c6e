#!/usr/bin/env python3
"""Listen-check by numbers: length, peak, clipping and loudness over time.

    analyze.py FILE.mp3|FILE.wav ...          report per file
    analyze.py --peak FILE.wav                print the peak sample (0..32767)
    analyze.py --trim IN.wav OUT.wav          cut the silent tail the synth leaves
    analyze.py --catalogue META.json OUT.json FILE.mp3 ...
                                              also write the song list with the
                                              decoded lengths

MP3s are decoded with `lame --decode`. Loudness is the RMS of each 10 s
window in dBFS; a window more than 45 dB under full scale counts as silent.
"""

import json
import math
import os
import subprocess
import sys
import tempfile
import wave
import warnings
from array import array

with warnings.catch_warnings():
    warnings.simplefilter("ignore", DeprecationWarning)
    try:
        import audioop
    except ImportError:  # removed in newer Pythons; the slow path below covers it
        audioop = None

WINDOW_S = 10.0
SILENT_DB = -45.0


def read_wav(path):
    with wave.open(path, "rb") as w:
        if w.getsampwidth() != 2:
            raise SystemExit(f"{path}: expected 16-bit PCM")
        return w.getframerate(), w.getnchannels(), w.readframes(w.getnframes())


def decode(path):
    if path.lower().endswith(".wav"):
        return read_wav(path)
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "decoded.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, out], check=True)
        return read_wav(out)


def peak(frames):
    if audioop:
        return audioop.max(frames, 2)
    a = array("h", frames)
    return max(max(a), -min(a)) if a else 0


def rms(frames):
    if audioop:
        return audioop.rms(frames, 2)
    a = array("h", frames)
    return math.sqrt(sum(x * x for x in a) / len(a)) if a else 0.0


def clipped(frames):
    a = array("h", frames)
    return a.count(32767) + a.count(-32768)


def trim(src, dst, floor_db=-60.0, keep_s=0.5):
    """Drop everything after the last block louder than floor_db, plus keep_s."""
    with wave.open(src, "rb") as w:
        params = w.getparams()
        frames = w.readframes(w.getnframes())
    frame_bytes = params.nchannels * params.sampwidth
    block = (params.framerate // 10) * frame_bytes
    floor = 32768 * 10 ** (floor_db / 20)
    end = len(frames)
    while end > 0 and peak(frames[max(0, end - block):end]) < floor:
        end -= block
    end = min(len(frames), max(0, end) + int(keep_s * params.framerate) * frame_bytes)
    with wave.open(dst, "wb") as w:
        w.setparams(params)
        w.writeframes(frames[:end])


def db(x):
    return 20 * math.log10(x / 32768.0) if x > 0 else -120.0


def analyse(path):
    rate, channels, frames = decode(path)
    bytes_per_s = rate * channels * 2
    duration = len(frames) / bytes_per_s
    step = int(WINDOW_S * bytes_per_s)
    windows = []
    for i in range(0, len(frames), step):
        chunk = frames[i:i + step]
        if len(chunk) < bytes_per_s:  # ignore a sliver of tail under one second
            break
        windows.append(db(rms(chunk)))
    music = windows[:-1] if len(windows) > 2 else windows  # last window is the fade
    return {
        "path": path,
        "rate": rate,
        "channels": channels,
        "duration": duration,
        "peak_db": db(peak(frames)),
        "clipped": clipped(frames),
        "windows": windows,
        "quietest_db": min(music),
        "loudest_db": max(music),
        "silent_windows": sum(1 for w in music if w < SILENT_DB),
        "size": os.path.getsize(path),
    }


def report(r):
    name = os.path.basename(r["path"])
    m, s = divmod(r["duration"], 60)
    print(f"{name}: {int(m)}:{s:04.1f}  {r['rate']} Hz x{r['channels']}  "
          f"{r['size'] / 1e6:.2f} MB  peak {r['peak_db']:.1f} dBFS  clipped {r['clipped']}")
    print("  RMS/10 s: " + " ".join(f"{w:.0f}" for w in r["windows"]))
    span = r["loudest_db"] - r["quietest_db"]
    flags = []
    if r["silent_windows"]:
        flags.append(f"{r['silent_windows']} SILENT window(s)")
    if r["clipped"]:
        flags.append("CLIPPED")
    if span < 6:
        flags.append("little dynamic range")
    print(f"  quietest {r['quietest_db']:.1f}  loudest {r['loudest_db']:.1f}  span {span:.1f} dB"
          + ("  " + ", ".join(flags) if flags else "  ok"))
    return not flags or flags == ["little dynamic range"]


def main(argv):
    if len(argv) == 4 and argv[1] == "--trim":
        trim(argv[2], argv[3])
        return 0
    if len(argv) == 3 and argv[1] == "--peak":
        _, _, frames = read_wav(argv[2])
        print(peak(frames))
        return 0
    catalogue = None
    if len(argv) > 3 and argv[1] == "--catalogue":
        catalogue = (argv[2], argv[3])
        argv = argv[:1] + argv[4:]
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    results = {}
    ok = True
    for path in argv[1:]:
        r = analyse(path)
        ok = report(r) and ok
        results[os.path.splitext(os.path.basename(path))[0]] = r
    if catalogue:
        with open(catalogue[0]) as f:
            meta = json.load(f)
        songs = []
        for m in meta:
            r = results.get(m["data"])
            if r is None:
                continue
            songs.append({
                "data": m["data"],
                "tempo_bpm": m["tempo_bpm"],
                "length_s": int(round(r["duration"])),
                "artist": m["artist"],
            })
        with open(catalogue[1], "w") as f:
            json.dump(songs, f, indent=2)
            f.write("\n")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
