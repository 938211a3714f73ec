#!/bin/bash
# Builds the libFuzzer targets with clang in their own tree and runs each for a bounded time from its
# corpus in the corpus/ folder beside it (copied, so the repository's corpus stays as it is), as many at
# once as there are processors (each fuzzer runs on one). Fails on any crash, leak or sanitizer report.
# tools/run-fuzzers.sh [seconds per target, default 30] [cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
[[ $# -gt 0 ]] && shift
dir=build-fuzz
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DVELL_FUZZ=ON "${launcher[@]}" "$@" >/dev/null
sources=(media/bodies/metadata/fuzz/id3_container_fuzz media/bodies/metadata/fuzz/jpeg_markers_fuzz
    media/bodies/metadata/fuzz/info_list_fuzz recording/fuzz/configuration_text_fuzz
    media/bodies/fuzz/snd_resource_fuzz media/bodies/fuzz/settings_text_fuzz media/bodies/fuzz/movie_file_fuzz
    media/bodies/fuzz/track_channel_fuzz media/images/fuzz/pict_fuzz media/images/fuzz/bmp_fuzz
    media/images/fuzz/effect_description_fuzz media/images/fuzz/text_items_fuzz)
targets=()
for source in "${sources[@]}"; do targets+=("$(basename "$source")"); done
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs one target; its outcome is the file $work/<target>.status, its summary $work/<target>.summary.
fuzz() {
    local source=$1
    local target folder corpus status=0
    target=$(basename "$source")
    folder=$(dirname "$source")
    corpus=$folder/corpus/${target%_fuzz}
    mkdir -p "$work/$target"
    "$dir/bin/$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$work/$target-" "$work/$target" "$corpus" 2>"$work/$target.log" || status=$?
    if [[ $status -ne 0 ]]; then
        {
            tail -n 60 "$work/$target.log"
            echo "$target failed; the input is kept in $folder/crashes/"
        } >"$work/$target.summary"
        mkdir -p "$folder/crashes"
        cp "$work/$target"-* "$folder/crashes/" 2>/dev/null || true
    else
        { grep -E "stat::number_of_executed_runs|Done" "$work/$target.log" || true; } | tail -n 2 >"$work/$target.summary"
    fi
    echo "$status" >"$work/$target.status"
}

parallel=$(nproc)
echo "Fuzzing ${#sources[@]} targets for ${seconds}s each, $parallel at a time"
for source in "${sources[@]}"; do
    while [[ $(jobs -rp | wc -l) -ge $parallel ]]; do wait -n || true; done
    fuzz "$source" &
done
wait
failed=0
for target in "${targets[@]}"; do
    echo "Fuzzed $target"
    # A run that left no outcome (its shell ended early) counts as failed.
    cat "$work/$target.summary" 2>/dev/null || true
    [[ -s $work/$target.status && $(cat "$work/$target.status") == 0 ]] || failed=1
done
exit "$failed"
