#!/bin/bash
# Installs what is missing, builds, and runs the demo calculation script through the substitute host.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
tools/build.sh build
exec build/bin/vellhost --bundle build/Vellarion.bundle --click 120,80 --script demo/demo.calc "$@"
