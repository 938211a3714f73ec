#!/bin/bash
# Installs what is missing, builds what the demo runs (the plug-in's bundle and the substitute host) and
# runs the demo calculation script through the substitute host. The build is a Release build without
# debugging information and without the tests, in a tree of its own (build-demo/): the least compiling
# that makes the programs a user runs. It optimises at -O2, which compiles a tenth faster than Release's
# -O3, and compiles each library's sources together in batches (a unity build), which parses the headers
# they share once a batch. The demo works in a temporary folder of its own, removed at its end.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh demo
flags="-O2 -DNDEBUG"
tools/build.sh build-demo -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF "-DCMAKE_C_FLAGS_RELEASE=$flags" \
    "-DCMAKE_CXX_FLAGS_RELEASE=$flags" -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -- bundle_and_host
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
TMPDIR=$folder build-demo/bin/vellhost --bundle build-demo/Vellarion.bundle --click 120,80 --script demo/demo.calc "$@"
