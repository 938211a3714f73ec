#!/bin/bash
# Makes, anew, a temporary folder whose agent folders for the test agent are not the user's own, as another
# user could have left them: the first name a folder that all may write into, holding a program that is not
# the agent; the second name a file; the third (when run as root) a folder of another user's, with that
# program. usage: foreign_agent_folders.sh FOLDER TEST_AGENT_PROGRAM
set -euo pipefail
folder=$1
# The agent folder's name: Drossel32- and the 64-bit FNV-1a fingerprint of the program, in hex.
fingerprint=$(python3 -c '
import sys
value = 0xcbf29ce484222325
for byte in open(sys.argv[1], "rb").read():
    value = ((value ^ byte) * 0x100000001b3) & 0xffffffffffffffff
print(f"{value:016x}")' "$2")
first=$folder/Drossel32-$fingerprint
rm -rf -- "$folder"
mkdir -p -- "$first"
printf 'MZ a program that is not the agent' >"$first/Drossel32.exe"
chmod 0777 "$first"
printf 'not a folder' >"$first-1"
if [ "$(id -u)" = 0 ]; then
    mkdir -- "$first-2"
    cp -- "$first/Drossel32.exe" "$first-2/Drossel32.exe"
    chown -R 60001:60001 -- "$first-2"
fi
