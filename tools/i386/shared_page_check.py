#!/usr/bin/env python3
"""Checks that a 64-bit and a 32-bit build lay out the shared globals record alike, across real processes.

usage: shared_page_check.py PROGRAM64 PROGRAM32

Each program (agent/shared_page_fields.cpp of each build) writes every field of the record into a shared
page of its own (a memfd), and each reads both pages back, printing every field: the two pages must hold
the same bytes, and all four readings must print the same values. The 32-bit program runs natively or
through tools/i386/run.sh, which runs this script.
"""
from __future__ import annotations

import difflib
import mmap
import os
import subprocess
import sys

PAGE_SIZE = 4096


def run(program: str, mode: str, fd: int) -> str:
    done = subprocess.run([program, mode, str(fd)], pass_fds=(fd,), capture_output=True, text=True,
                          timeout=120)
    if done.returncode != 0 or done.stderr:
        sys.exit(f"{program} {mode}: status {done.returncode}\n{done.stderr}")
    return done.stdout


def written_page(program: str) -> tuple[int, bytes]:
    fd = os.memfd_create("shared-page")
    os.ftruncate(fd, PAGE_SIZE)
    run(program, "write", fd)
    with mmap.mmap(fd, PAGE_SIZE, mmap.MAP_SHARED, mmap.PROT_READ) as page:
        return fd, bytes(page)


def main() -> int:
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    programs = {"64-bit": sys.argv[1], "32-bit": sys.argv[2]}
    pages = {name: written_page(program) for name, program in programs.items()}
    failed = False
    if pages["64-bit"][1] != pages["32-bit"][1]:
        differing = [i for i in range(PAGE_SIZE) if pages["64-bit"][1][i] != pages["32-bit"][1][i]]
        print(f"the pages differ at {len(differing)} bytes, the first at offset {differing[0]}")
        failed = True
    readings = {}
    for writer, (fd, _) in pages.items():
        for reader, program in programs.items():
            readings[f"{writer} written, {reader} read"] = run(program, "read", fd)
    expected_name, expected = next(iter(readings.items()))
    if expected.count("\n") < 40:
        print(f"{expected_name}: only {expected.count(chr(10))} fields\n{expected}")
        failed = True
    for name, reading in readings.items():
        if reading != expected:
            print(f"{name} differs from {expected_name}:")
            print("".join(difflib.unified_diff(expected.splitlines(True), reading.splitlines(True))))
            failed = True
    for fd, _ in pages.values():
        os.close(fd)
    if not failed:
        print(f"both pages alike; {expected.count(chr(10))} fields read alike by both builds")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
