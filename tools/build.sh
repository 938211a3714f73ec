#!/bin/bash
# Configures and builds one build tree: tools/build.sh DIR [cmake options...] [-- targets...]
# Without targets it builds everything, VELL_BUILD_JOBS at a time (default one a core). The compiler runs
# through ccache where it is installed.
set -euo pipefail
dir=$1; shift
options=()
while [[ $# -gt 0 && $1 != -- ]]; do options+=("$1"); shift; done
[[ $# -gt 0 ]] && shift
targets=()
[[ $# -gt 0 ]] && targets=(--target "$@")
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$(dirname "$0")/.." -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "${options[@]}" >/dev/null
cmake --build "$dir" -j"${VELL_BUILD_JOBS:-$(nproc)}" "${targets[@]}"
