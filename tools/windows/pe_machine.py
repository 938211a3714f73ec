#!/usr/bin/env python3
"""Checks a Windows program's PE header: pe_machine.py PROGRAM MACHINE MAGIC [--characteristics BITS]
[--no-debug-sections] exits 0 when the file header's machine and the optional header's magic are the
given ones (0x14c and 0x10b: a 32-bit Intel program), the file header's characteristics hold the bits
given (0x20: large-address-aware) and, when asked, no section holds debugging information (.debug_*);
else prints what the file holds and exits 1."""
import argparse
import struct
import sys


def section_names(data: bytes, header: int) -> list[str]:
    """The sections' names, the long ones ("/offset") read from the COFF string table."""
    sections, optional_size = struct.unpack_from("<H", data, header + 6)[0], struct.unpack_from("<H", data, header + 20)[0]
    symbols, symbol_count = struct.unpack_from("<II", data, header + 12)
    strings = symbols + symbol_count * 18
    names = []
    table = header + 24 + optional_size
    for index in range(sections):
        raw = data[table + index * 40:table + index * 40 + 8].rstrip(b"\0").decode("latin-1")
        if raw.startswith("/") and raw[1:].isdigit() and symbols:
            start = strings + int(raw[1:])
            raw = data[start:data.index(b"\0", start)].decode("latin-1")
        names.append(raw)
    return names


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("path")
    parser.add_argument("machine", type=lambda v: int(v, 0))
    parser.add_argument("magic", type=lambda v: int(v, 0))
    parser.add_argument("--characteristics", type=lambda v: int(v, 0), default=0)
    parser.add_argument("--no-debug-sections", action="store_true")
    options = parser.parse_args()
    with open(options.path, "rb") as f:
        data = f.read()
    path = options.path
    if data[:2] != b"MZ" or len(data) < 0x40:
        print(f"{path}: not a Windows program")
        return 1
    header = struct.unpack_from("<I", data, 0x3C)[0]
    if header + 26 > len(data) or data[header:header + 4] != b"PE\0\0":
        print(f"{path}: no PE header")
        return 1
    found_machine = struct.unpack_from("<H", data, header + 4)[0]
    found_characteristics = struct.unpack_from("<H", data, header + 22)[0]
    found_magic = struct.unpack_from("<H", data, header + 24)[0]
    failed = False
    if (found_machine, found_magic) != (options.machine, options.magic):
        print(f"{path}: machine {found_machine:#x}, optional header {found_magic:#x}")
        failed = True
    if found_characteristics & options.characteristics != options.characteristics:
        print(f"{path}: characteristics {found_characteristics:#x}, without {options.characteristics:#x}")
        failed = True
    if options.no_debug_sections:
        debug = [name for name in section_names(data, header) if name.startswith(".debug")]
        if debug:
            print(f"{path}: debugging information in {', '.join(debug)} ({len(data)} bytes)")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
