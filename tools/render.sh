#!/usr/bin/env bash
# Render the arrangements in tools/compose/songs to assets/songs/<title>.mp3.
#
#   tools/render.sh            every song
#   tools/render.sh can_can    only the named song modules
#
# Scores -> MIDI (tools/compose/build.py) -> WAV 44.1 kHz stereo (fluidsynth,
# General MIDI soundfont) -> peak-normalised MP3 96 kbit/s (lame). The output
# depends only on the scores and the tool versions, so re-running it is safe.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
out="$root/assets/songs"
sf2=/usr/share/sounds/sf2/FluidR3_GM.sf2
gain=0.5          # synth gain; lowered automatically if a render clips
target_peak=27500 # about -1.5 dBFS, leaves headroom for the encoder

missing=()
command -v python3 >/dev/null || missing+=(python3)
command -v fluidsynth >/dev/null || missing+=(fluidsynth)
[ -f "$sf2" ] || missing+=(fluid-soundfont-gm)
command -v lame >/dev/null || missing+=(lame)
if ((${#missing[@]})); then
    echo "installing: ${missing[*]}"
    if [ "$(id -u)" -eq 0 ]; then
        apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    elif command -v sudo >/dev/null; then
        sudo apt-get update && sudo DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
    else
        echo "need root or sudo to install: ${missing[*]}" >&2
        exit 1
    fi
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$out" "$tmp/wav"

nice -n 10 python3 "$here/compose/build.py" "$tmp/midi" "$@"

render() { # midi wav gain; the synth pads several seconds of silence, cut them
    nice -n 10 fluidsynth -ni -q -F "$tmp/raw.wav" -r 44100 -O s16 -T wav -g "$3" "$sf2" "$1" >/dev/null
    python3 "$here/analyze.py" --trim "$tmp/raw.wav" "$2"
    rm -f "$tmp/raw.wav"
}

for mid in "$tmp"/midi/*.mid; do
    title=$(basename "$mid" .mid)
    wav="$tmp/wav/$title.wav"
    g=$gain
    render "$mid" "$wav" "$g"
    peak=$(python3 "$here/analyze.py" --peak "$wav")
    while [ "$peak" -ge 32000 ]; do
        g=$(python3 -c "print(round($g * 0.7, 4))")
        echo "$title: clipped at gain $g, rendering again"
        render "$mid" "$wav" "$g"
        peak=$(python3 "$here/analyze.py" --peak "$wav")
    done
    scale=$(python3 -c "print(round(min(4.0, $target_peak / max(1, $peak)), 4))")
    artist=$(python3 -c "import json,sys; print(next(m['artist'] for m in json.load(open(sys.argv[1])) if m['data']==sys.argv[2]))" "$tmp/midi/songs-meta.json" "$title")
    nice -n 10 lame --quiet --noreplaygain -m j -b 96 --resample 44.1 --scale "$scale" \
        --tt "$title" --ta "$artist" --tc "Original arrangement of a public-domain composition" \
        "$wav" "$tmp/out.mp3"
    mv "$tmp/out.mp3" "$out/$title.mp3"
    rm -f "$wav"
    echo "$title: gain $g, scale $scale -> assets/songs/$title.mp3"
done

# listen-check by numbers, and the song list with the real lengths
shopt -s nullglob
mp3s=("$out"/*.mp3)
python3 "$here/analyze.py" --catalogue "$tmp/midi/songs-meta.json" "$here/songs.json" "${mp3s[@]}"
