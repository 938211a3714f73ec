#!/bin/bash
# Makes the folder that the folder functions' calculation tests list and read, anew:
#   a.txt (5 bytes), .hidden.txt (hidden under Wine), b.lnk (a shortcut by its name), Pics/p.jpg.
# usage: folder_fixture.sh FOLDER
set -euo pipefail
rm -rf -- "$1"
mkdir -p -- "$1/Pics"
printf hello >"$1/a.txt"
printf x >"$1/.hidden.txt"
printf x >"$1/b.lnk"
printf x >"$1/Pics/p.jpg"
