#!/usr/bin/env python3
"""Generates the code-to-message table of the error record from core/errors.txt.

usage: gen_errors.py ERRORS OUTDIR
writes OUTDIR/core/error_messages.inc: one ERROR_MESSAGE(low, high, "text") row per line of the table,
with the rows of the [windows] section inside #if defined(_WIN32).

Table lines are "code | message" or "low..high | message"; codes are decimal or hexadecimal (0x...,
read as a signed 32-bit number). Blank lines and lines starting with "#" are ignored.
"""
import sys
from pathlib import Path


def parse_code(text: str, where: str) -> int:
    text = text.strip()
    try:
        value = int(text, 16) if text.lower().startswith("0x") else int(text, 10)
    except ValueError:
        raise SystemExit(f"{where}: bad code {text!r}")
    if value > 0x7FFFFFFF:
        value -= 1 << 32
    if not -(1 << 31) <= value <= 0x7FFFFFFF:
        raise SystemExit(f"{where}: code {text!r} is not a 32-bit number")
    return value


def c_literal(text: str) -> str:
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 32 <= ord(ch) < 127:
            out.append(ch)
        else:
            out.extend(f"\\{b:03o}" for b in ch.encode("utf-8"))
    return '"' + "".join(out) + '"'


def read_table(path: Path):
    rows = []  # (low, high, text, windows_only)
    windows = False
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line or line.startswith("#"):
            continue
        if line == "[windows]":
            windows = True
            continue
        if "|" not in line:
            raise SystemExit(f"{where}: expected 'code | message'")
        codes, text = (part.strip() for part in line.split("|", 1))
        if ".." in codes:
            low_text, high_text = codes.split("..", 1)
            low, high = parse_code(low_text, where), parse_code(high_text, where)
        else:
            low = high = parse_code(codes, where)
        if low > high:
            raise SystemExit(f"{where}: range {codes!r} runs backwards")
        if not text:
            raise SystemExit(f"{where}: empty message")
        for other in rows:
            if low <= other[1] and other[0] <= high:
                raise SystemExit(f"{where}: codes {codes!r} are already in the table")
        rows.append((low, high, text, windows))
    return rows


def main() -> int:
    table, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    rows = read_table(table)
    lines = [f"// Generated from core/errors.txt by tools/gen_errors.py. Do not edit."]
    for windows_only in (False, True):
        part = [r for r in rows if r[3] == windows_only]
        if not part:
            continue
        if windows_only:
            lines.append("#if defined(_WIN32)")
        lines += [f"ERROR_MESSAGE({low}, {high}, {c_literal(text)})" for low, high, text, _ in part]
        if windows_only:
            lines.append("#endif")
    text = "\n".join(lines) + "\n"
    out = outdir / "core" / "error_messages.inc"
    out.parent.mkdir(parents=True, exist_ok=True)
    if not out.exists() or out.read_text(encoding="utf-8") != text:
        out.write_text(text, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
