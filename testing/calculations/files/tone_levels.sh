#!/bin/sh
# usage: tone_levels.sh FILE HZ...
# For each frequency, the level of that tone in each channel of the sound file (of any format ffmpeg
# reads): the RMS amplitude of a band 100 Hz wide around it (sox's sinc filter), with three decimals,
# the channels in order.
set -e
decoded=$(mktemp --suffix=.wav)
trap 'rm -f "$decoded"' EXIT
ffmpeg -nostdin -v error -y -i "$1" -c:a pcm_s16le "$decoded"
shift
channels=$(soxi -c "$decoded")
for hz in "$@"; do
    printf '%s:' "$hz"
    c=1
    while [ "$c" -le "$channels" ]; do
        sox "$decoded" -n remix "$c" sinc -n 32767 $((hz - 50))-$((hz + 50)) stat 2>&1 |
            awk '/RMS +amplitude/ { printf " %.3f", $3 }'
        c=$((c + 1))
    done
    printf '\n'
done
