#!/bin/bash
# The image benchmark: a 24-megapixel JPEG converted to PNG, resized to 25 %, rotated by 30 degrees and
# blurred (sigma 3) by the image functions through vellhost (one script, the agent doing the work), by
# ImageMagick (/usr/bin/convert) and by vips, step after step, on the same input in one run; the image
# library's own steps (build/bin/image_steps) show where the time goes. Prints each tool's time per step
# and in all, its peak memory (/usr/bin/time's maximum resident size, the agent's included), and the
# ratios of the functions through vellhost, with the memory against the decoded image (3 bytes a pixel).
#   bench/image_bench.sh [build dir, default build] [megapixels as WxH, default 6000x4000]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
size=${2:-6000x4000}
steps=$build/bin/image_steps
host=$build/bin/vellhost
for program in "$steps" "$host"; do
    [ -x "$program" ] || { echo "build $program first: cmake --build $build" >&2; exit 1; }
done
data=$build/bench-data
mkdir -p "$data"
input=$data/photo-$size.jpg
if [ ! -f "$input" ]; then
    echo "Making a $size test photo (once)"
    /usr/bin/convert -seed 11 -size "$size" plasma: -blur 0x1 -quality 90 "$input"
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one step and appends "seconds peak-KiB" to the tool's record.
measure() {
    local record=$1; shift
    /usr/bin/time -f "%e %M" -o "$work/one" "$@" >/dev/null 2>"$work/err" || { cat "$work/err" >&2; exit 1; }
    cat "$work/one" >>"$record"
}

# The four steps as one host script: each value is kept for the next line, the last is written out.
functions() {
    cat >"$work/steps.calc" <<SCRIPT
\$png = Vell_ConvertImage ( File ( "$(realpath "$input")" ) ; "PNGf" )
Vell_TClear
Vell_TScale ( 0.25 ; 0.25 )
\$small = Vell_TApply ( \$png )
Vell_TClear
Vell_TRotate ( 30 )
\$rotated = Vell_TApply ( \$small )
\$blurred = Vell_EffectApply ( \$rotated ; "version=1¶what=blur¶sigma=3" )
Length ( \$blurred )
SCRIPT
    measure "$work/vellhost" "$host" --script "$work/steps.calc"
}
ours() {
    measure "$work/ours" "$steps" convert "$input" "$work/o1.png" PNGf
    measure "$work/ours" "$steps" resize "$work/o1.png" "$work/o2.kvim" 25
    measure "$work/ours" "$steps" rotate "$work/o2.kvim" "$work/o3.kvim" 30
    measure "$work/ours" "$steps" blur "$work/o3.kvim" "$work/o4.kvim" 3
}
magick() {
    measure "$work/convert" /usr/bin/convert "$input" "$work/m1.png"
    measure "$work/convert" /usr/bin/convert "$work/m1.png" -resize 25% "$work/m2.png"
    measure "$work/convert" /usr/bin/convert "$work/m2.png" -background white -rotate 30 "$work/m3.png"
    measure "$work/convert" /usr/bin/convert "$work/m3.png" -blur 0x3 "$work/m4.png"
}
vips_steps() {
    measure "$work/vips" vips copy "$input" "$work/v1.png"
    measure "$work/vips" vips resize "$work/v1.png" "$work/v2.png" 0.25
    measure "$work/vips" vips rotate "$work/v2.png" "$work/v3.png" 30 --background "255 255 255"
    measure "$work/vips" vips gaussblur "$work/v3.png" "$work/v4.png" 3
}
functions
ours
magick
vips_steps

read -r w h <<<"$(/usr/bin/identify -format "%w %h" "$input")"
decoded_kib=$((w * h * 3 / 1024))
summary() { # seconds per step, total seconds, peak KiB
    awk '{ printf "%s ", $1; t += $1; if ($2 > m) m = $2 } END { printf "| %.2f %d\n", t, m }' "$1"
}
printf "%-8s %-36s %8s %10s\n" tool "seconds per step (convert resize rotate blur)" total "peak MiB"
for tool in vellhost ours convert vips; do
    read -r line < <(summary "$work/$tool")
    steps_part=${line%%|*}
    read -r total peak <<<"${line##*|}"
    printf "%-8s %-36s %8s %10d\n" "$tool" "$steps_part" "$total" $((peak / 1024))
    eval "${tool}_total=$total ${tool}_peak=$peak"
done
awk -v o="$vellhost_total" -v c="$convert_total" -v v="$vips_total" -v op="$vellhost_peak" -v d="$decoded_kib" 'BEGIN {
    printf "time: %.2fx convert (target <= 1.0), %.2fx vips (target <= 1.5)\n", o / c, o / v
    printf "peak memory: %.2fx the decoded image of %d MiB (target <= 1.5)\n", op / d, d / 1024 }'
