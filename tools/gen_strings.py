#!/usr/bin/env python3
"""Writes the bundle's strings table "Localizable.strings" from the registration table and the
further strings: usage: gen_strings.py FUNCTIONS STRINGS OUTPUT

The format is one entry per line, "key" = "value"; with backslash escapes for quote, backslash and
line breaks; the keys are "String" followed by the decimal string id.
An OUTPUT ending in ".rc" receives the same texts as the Windows module's string table (STRINGTABLE),
under the string ids themselves."""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import read_strings, read_table  # noqa: E402
from tables import run, wide_literal, write_if_changed  # noqa: E402


def quote(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\r", "\\r") + '"'


def all_strings(table, strings: dict[int, str]) -> dict[int, str]:
    strings = dict(strings)
    for f in table.functions:
        if f.localized:
            strings[200 + f.fid] = f.prototype
    strings.update(table.descriptions)
    return strings


def rc_quote(text: str) -> str:
    return wide_literal(text, "L", '""', "\\x{:04X}")


def resource_script(strings: dict[int, str]) -> str:
    lines = ["/* Generated from core/functions.txt and core/strings.txt. Do not edit. */", "STRINGTABLE", "BEGIN"]
    lines += [f"    {sid}, {rc_quote(text)}" for sid, text in sorted(strings.items())]
    return "\n".join(lines + ["END", ""])


def strings_table(strings: dict[int, str]) -> str:
    lines = ["/* Generated from core/functions.txt and core/strings.txt. Do not edit. */"]
    lines += [f"{quote('String%d' % sid)} = {quote(text)};" for sid, text in sorted(strings.items())]
    return "\n".join(lines) + "\n"


def main() -> int:
    table = read_table(Path(sys.argv[1]))
    strings = all_strings(table, read_strings(Path(sys.argv[2])))
    output = Path(sys.argv[3])
    write_if_changed(output, resource_script(strings) if output.suffix == ".rc" else strings_table(strings))
    return 0


if __name__ == "__main__":
    run(main)
