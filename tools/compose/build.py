#!/usr/bin/env python3
"""Write every arrangement in songs/ as a Standard MIDI file.

    build.py OUT_DIR [module ...]

Each song module defines TITLE, ARTIST and build() -> Score. The MIDI file
is named after the title ("canon in d.mid"); OUT_DIR/songs-meta.json lists
title, artist, nominal tempo and the clock length of every score.
"""

import importlib
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

# catalogue order: the first one is the packaged default
SONGS = [
    "canon_in_d",
    "hall_of_the_mountain_king",
    "ode_to_joy",
    "greensleeves",
    "turkish_march",
    "the_entertainer",
    "fur_elise",
    "can_can",
    "flight_of_the_bumblebee",
]


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[1]
    wanted = argv[2:] or SONGS
    os.makedirs(out, exist_ok=True)
    meta = []
    for name in wanted:
        if name not in SONGS:
            raise SystemExit(f"unknown song module {name!r}")
    # the list covers every song, MIDI files only the ones asked for
    for name in SONGS:
        mod = importlib.import_module("songs." + name)
        score = mod.build()
        if score.title != mod.TITLE:
            raise SystemExit(f"{name}: score title {score.title!r} differs from TITLE")
        if name in wanted:
            seconds = score.write(os.path.join(out, mod.TITLE + ".mid"))
        else:
            seconds = score.seconds(score.music_end()) + 3.0
        meta.append({
            "data": mod.TITLE,
            "module": name,
            "artist": mod.ARTIST,
            "tempo_bpm": int(round(score.nominal_bpm)),
            "score_s": round(seconds, 2),
        })
        print(f"{mod.TITLE:28s} {seconds:6.1f} s  {score.nominal_bpm:5.0f} bpm")
    with open(os.path.join(out, "songs-meta.json"), "w") as f:
        json.dump(meta, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
