#!/usr/bin/env python3
"""Writes the bundle's strings table "Localizable.strings" from the registration table and the
further strings: usage: gen_strings.py FUNCTIONS STRINGS OUTPUT

The format is one entry per line, "key" = "value"; with backslash escapes for quote, backslash and
line breaks; the keys are "String" followed by the decimal string id."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import read_strings, read_table  # noqa: E402
from tables import run, write_if_changed  # noqa: E402


def quote(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r") + '"'


def strings_table(table, strings: dict[int, str]) -> str:
    strings = dict(strings)
    for f in table.functions:
        if f.localized:
            strings[200 + f.fid] = f.prototype
    strings.update(table.descriptions)
    lines = ["/* Generated from core/functions.txt and core/strings.txt. Do not edit. */"]
    lines += [f"{quote('String%d' % sid)} = {quote(text)};" for sid, text in sorted(strings.items())]
    return "\n".join(lines) + "\n"


def main() -> int:
    table = read_table(Path(sys.argv[1]))
    strings = read_strings(Path(sys.argv[2]))
    write_if_changed(Path(sys.argv[3]), strings_table(table, strings))
    return 0


if __name__ == "__main__":
    run(main)
