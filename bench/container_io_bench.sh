#!/bin/bash
# Inserting a large file into a container and exporting one, through vellhost, against cp copying the
# same file: the best time of several runs (the process's start included) with its ratio to cp's, and
# the peak memory (maximum resident set, /usr/bin/time's %M) with its ratio to the file's size.
# Usage: bench/container_io_bench.sh [BUILD-DIR [MEGABYTES [RUNS]]]   (build, 70, 7 by default)
set -euo pipefail
build=${1:-build}
megabytes=${2:-70}
runs=${3:-7}
vellhost=$(realpath "$build/bin/vellhost")
[ -x "$vellhost" ] || { echo "no $vellhost: build first" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is needed (Debian package time)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME="$work/config" # the plug-in's launch-agent list goes here, not into the user's
export VELLARION_BOOT_VOLUME_NAME=Linux
head -c $((megabytes * 1024 * 1024)) /dev/urandom >"$work/source.bin"
size=$(stat -c %s "$work/source.bin")

# best SECONDS-VARIABLE KILOBYTES-VARIABLE CHECK COMMAND...: the shortest run and the largest peak
# memory; CHECK (a shell command) must succeed after each run.
best() {
    local -n seconds=$1 kilobytes=$2
    local check=$3
    shift 3
    seconds=999999 kilobytes=0
    for ((i = 0; i < runs; i++)); do
        rm -f "$work/out.bin"
        /usr/bin/time -o "$work/time" -f "%e %M" "$@" >"$work/stdout" 2>"$work/stderr" ||
            { cat "$work/stderr" >&2; exit 1; }
        eval "$check" || { echo "wrong outcome of: $*" >&2; cat "$work/stdout" >&2; exit 1; }
        read -r s k <"$work/time"
        seconds=$(awk -v a="$s" -v b="$seconds" 'BEGIN { print (a < b) ? a : b }')
        if ((k > kilobytes)); then kilobytes=$k; fi
    done
}
same='cmp -s "$work/source.bin" "$work/out.bin"'


report() { # NAME SECONDS KILOBYTES
    awk -v name="$1" -v s="$2" -v k="$3" -v cp="$cp_seconds" -v size="$size" 'BEGIN {
        printf "%-8s %6.2f s  %5.1fx cp   peak %7.1f MB  %4.2fx the file\n",
            name, s, (cp > 0 ? s / cp : 0), k / 1024, k * 1024 / size }'
}

best cp_seconds cp_kilobytes "$same" cp "$work/source.bin" "$work/out.bin"
# The container is made and its streams listed (the host's own copy for -o is left out).
best insert_seconds insert_kilobytes 'grep -qx "FILE $size" "$work/stdout"' "$vellhost" \
    -e "Vell_InsertFile ( \"/Linux$work/source.bin\" ; 0 ; 0 )"
best export_seconds export_kilobytes "$same" "$vellhost" \
    -e "Vell_ExportField ( File ( \"$work/source.bin\" ) ; \"/Linux$work/out.bin\" ; 1 )"

echo "a file of $megabytes MiB, best of $runs runs"
report cp "$cp_seconds" "$cp_kilobytes"
report insert "$insert_seconds" "$insert_kilobytes"
report export "$export_seconds" "$export_kilobytes"
