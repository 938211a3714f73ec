#!/usr/bin/env python3
"""Checks that a 64-bit and a 32-bit build lay out every message of the agent link alike, across processes.

usage: link_message_check.py PROGRAM64 PROGRAM32

Each program (agent/link_message_fields.cpp of each build) writes one body of every message, each field
filled to its width, and each reads both writings back, checking every field: the two writings must be the
same bytes, and all four readings must find every field where it was written. The
32-bit program runs natively or through tools/i386/run.sh, which runs this script.
"""
from __future__ import annotations

import subprocess
import sys


def written(program: str) -> bytes:
    done = subprocess.run([program, "write"], capture_output=True, timeout=120)
    if done.returncode != 0 or done.stderr:
        sys.exit(f"{program} write: status {done.returncode}\n{done.stderr.decode(errors='replace')}")
    return done.stdout


def read(program: str, bodies: bytes) -> tuple[bool, str]:
    done = subprocess.run([program, "read"], input=bodies, capture_output=True, timeout=120)
    return done.returncode == 0 and not done.stderr, (done.stdout + done.stderr).decode(errors="replace")


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    programs = {"64-bit": sys.argv[1], "32-bit": sys.argv[2]}
    failed = False
    writings = {name: written(program) for name, program in programs.items()}
    a, b = writings["64-bit"], writings["32-bit"]
    if a != b:
        first = next((i for i in range(min(len(a), len(b))) if a[i] != b[i]), min(len(a), len(b)))
        print(f"the writings differ ({len(a)} and {len(b)} bytes), the first time at byte {first}")
        failed = True
    for writer, bodies in writings.items():
        for reader, program in programs.items():
            ok, output = read(program, bodies)
            print(f"{writer} written, {reader} read: {output.strip()}")
            failed |= not ok
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
