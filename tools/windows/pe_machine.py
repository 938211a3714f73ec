#!/usr/bin/env python3
"""Checks a Windows program's PE header: pe_machine.py PROGRAM MACHINE MAGIC exits 0 when the file
header's machine and the optional header's magic are the given ones (0x14c and 0x10b: a 32-bit Intel
program), else prints what the file holds and exits 1."""
import struct
import sys


def main() -> int:
    path, machine, magic = sys.argv[1], int(sys.argv[2], 0), int(sys.argv[3], 0)
    with open(path, "rb") as f:
        data = f.read(4096)
    if data[:2] != b"MZ" or len(data) < 0x40:
        print(f"{path}: not a Windows program")
        return 1
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if header + 26 > len(data) or data[header:header + 4] != b"PE\0\0":
        print(f"{path}: no PE header")
        return 1
    found_machine = struct.unpack_from("<H", data, header + 4)[0]
    found_magic = struct.unpack_from("<H", data, header + 24)[0]
    if (found_machine, found_magic) != (machine, magic):
        print(f"{path}: machine {found_machine:#x}, optional header {found_magic:#x}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
