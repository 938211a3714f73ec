#!/bin/bash
# Builds the libFuzzer targets with clang in their own tree and runs each for a bounded time from its
# corpus: the corpus/ folder beside it (copied, so the repository's corpus stays as it is) and the seeds
# tools/make-fuzz-seeds.sh makes with independent tools when the run begins. Several targets run at once
# (VELL_FUZZ_JOBS, default one a core, at most 8), each for the full time. Fails on any crash, hang,
# leak, sanitizer report, input that runs past 5 s or asks for a block of 512 MB or more; the input is
# kept in the crashes/ folder beside the target.
# tools/run-fuzzers.sh [seconds per target, default 30] [cmake options...]
# tools/run-fuzzers.sh --build-only [cmake options...]   builds the targets and runs none
# The targets build VELL_BUILD_JOBS at a time (default one a core).
set -euo pipefail
cd "$(dirname "$0")/.."
build_only=false
[[ ${1:-} == --build-only ]] && build_only=true && shift
seconds=30
[[ $build_only == false && $# -gt 0 ]] && seconds=$1 && shift
dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVELL_FUZZ=ON "${launcher[@]}" "$@" >/dev/null
sources=(media/bodies/metadata/fuzz/id3_container_fuzz media/bodies/metadata/fuzz/jpeg_markers_fuzz
    media/bodies/metadata/fuzz/info_list_fuzz recording/fuzz/configuration_text_fuzz
    media/bodies/fuzz/snd_resource_fuzz media/bodies/fuzz/settings_text_fuzz media/bodies/fuzz/movie_file_fuzz
    media/bodies/fuzz/track_channel_fuzz media/images/fuzz/pict_fuzz media/images/fuzz/bmp_fuzz
    media/images/fuzz/effect_description_fuzz media/images/fuzz/text_items_fuzz media/images/fuzz/png_fuzz
    media/images/fuzz/gif_fuzz media/images/fuzz/jpeg_fuzz media/images/fuzz/tiff_fuzz
    media/images/fuzz/jpeg2000_fuzz media/images/fuzz/image_settings_text_fuzz media/bodies/fuzz/pcm_file_fuzz
    media/bodies/fuzz/movie_bytes_fuzz media/recording_functions/fuzz/recording_preferences_fuzz
    files/fuzz/path_text_fuzz files/fuzz/http_body_fuzz agentlink/fuzz/launch_agent_list_fuzz
    agentlink/fuzz/link_messages_fuzz)
targets=()
for source in "${sources[@]}"; do targets+=("$(basename "$source")"); done
cmake --build "$dir" -j"${VELL_BUILD_JOBS:-$(nproc)}" --target "${targets[@]}"
$build_only && exit 0

# The work folder takes the new inputs and each target's temporary files (some targets write a file per
# input): in memory where the system offers it.
scratch=${TMPDIR:-/tmp}
[[ -d /dev/shm && -w /dev/shm ]] && scratch=/dev/shm
work=$(mktemp -d "$scratch/vell-fuzz.XXXXXX")
trap 'rm -rf "$work"' EXIT
tools/make-fuzz-seeds.sh "$work/seeds"

jobs=${VELL_FUZZ_JOBS:-$(nproc)}
((jobs > 8)) && jobs=8
((jobs < 1)) && jobs=1

# Runs one target; its output goes to its log.
fuzz() {
    local source=$1 target folder name
    target=$(basename "$source")
    folder=$(dirname "$source")
    name=${target%_fuzz}
    local corpora=()
    [[ -d $folder/corpus/$name ]] && corpora+=("$folder/corpus/$name")
    [[ -d $work/seeds/$name ]] && corpora+=("$work/seeds/$name")
    mkdir -p "$work/$target" "$work/tmp/$target"
    # The targets' own messages on the standard error stream are dropped (-close_fd_mask=2); libFuzzer's
    # and the sanitizers' reports are not. An input may take what a call of the product may: a few seconds
    # and no block of 512 MB or more; more is a failure of its own (a timeout, an out-of-memory). The whole
    # process may hold more: under AddressSanitizer its resident memory also holds the freed blocks'
    # quarantine and the shadow, which grow over a run whatever one input takes.
    TMPDIR=$work/tmp/$target "$dir/bin/$target" -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -malloc_limit_mb=512 -print_final_stats=1 -close_fd_mask=2 -artifact_prefix="$work/$target-" "$work/$target" \
        "${corpora[@]}" 2>"$work/$target.log"
}

declare -A running=()
failed=()
finish() {
    local pid=$1 status=$2 source=${running[$1]} target folder
    unset "running[$pid]"
    target=$(basename "$source")
    folder=$(dirname "$source")
    if ((status == 0)); then
        echo "$target: $(grep -E "^#[0-9]+[[:space:]]+DONE" "$work/$target.log" | tail -n 1)"
        return
    fi
    tail -n 60 "$work/$target.log"
    echo "$target failed; the input is kept in $folder/crashes/"
    mkdir -p "$folder/crashes"
    cp "$work/$target"-* "$folder/crashes/" 2>/dev/null || true
    failed+=("$target")
}
echo "Fuzzing ${#sources[@]} targets for ${seconds}s each, $jobs at a time"
for source in "${sources[@]}"; do
    while ((${#running[@]} >= jobs)); do
        status=0
        wait -n -p done "${!running[@]}" || status=$?
        finish "$done" "$status"
    done
    fuzz "$source" &
    running[$!]=$source
done
while ((${#running[@]} > 0)); do
    status=0
    wait -n -p done "${!running[@]}" || status=$?
    finish "$done" "$status"
done
if ((${#failed[@]} > 0)); then
    echo "Failed: ${failed[*]}"
    exit 1
fi
