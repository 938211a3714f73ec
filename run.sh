#!/bin/bash
# Installs what is missing, builds what the demo runs (the plug-in's bundle and the substitute host), and
# runs the demo calculation script through the substitute host.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh demo
tools/build.sh build -- bundle_and_host
exec build/bin/vellhost --bundle build/Vellarion.bundle --click 120,80 --script demo/demo.calc "$@"
