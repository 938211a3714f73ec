#!/usr/bin/env python3
"""Generates the graphics formats table and the output-type list from media/images/formats.txt.

usage: gen_image_formats.py FORMATS OUTDIR
writes OUTDIR/media/images/image_formats.inc: one IMAGE_FORMAT(codec, "type", "compressor", "name",
"description", "extensions", "mime", import, export) row per format, in table order, and
OUTDIR/media/images/image_output_types.inc: the output-type list as one string literal, a line
"type|ext|description" ended by a carriage return for every exported format.

Table lines are "type | compressor | codec | extensions | MIME types | access | name | description".
Blank lines and lines starting with "#" are ignored.
"""
import re
import sys
from pathlib import Path

from gen_errors import c_literal, write_if_changed


def four_char(text: str, where: str) -> str:
    if not 1 <= len(text) <= 4 or not all(32 <= ord(c) < 127 for c in text):
        raise SystemExit(f"{where}: {text!r} is not a four-character code")
    return text.ljust(4)


def read_table(path: Path):
    rows = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        where = f"{path}:{number}"
        if not line or line.startswith("#"):
            continue
        parts = [part.strip() for part in line.split("|")]
        if len(parts) != 8:
            raise SystemExit(f"{where}: expected 8 columns, found {len(parts)}")
        type_, compressor, codec, extensions, mimes, access, name, description = parts
        row = {
            "type": four_char(type_, where),
            "compressor": four_char(compressor, where),
            "codec": codec,
            "extensions": extensions.split(),
            "mimes": mimes.split(),
            "access": set(access.split()),
            "name": name,
            "description": description,
        }
        if not re.fullmatch(r"[a-z][a-z0-9]*", codec):
            raise SystemExit(f"{where}: bad codec name {codec!r}")
        if not row["extensions"] or len(row["extensions"][0]) > 3:
            raise SystemExit(f"{where}: the first extension must have 1 to 3 characters")
        if not row["access"] or not row["access"] <= {"import", "export"}:
            raise SystemExit(f"{where}: access is 'import', 'export' or both")
        if len(description) > 99:
            raise SystemExit(f"{where}: the description has more than 99 characters")
        for other in rows:
            for key in ("type", "compressor", "codec"):
                if other[key] == row[key]:
                    raise SystemExit(f"{where}: {key} {row[key]!r} is already in the table")
        rows.append(row)
    return rows


def main() -> int:
    table, outdir = Path(sys.argv[1]), Path(sys.argv[2]) / "media" / "images"
    rows = read_table(table)
    header = "// Generated from media/images/formats.txt by tools/gen_image_formats.py. Do not edit."
    formats = [header]
    for r in rows:
        codec = "k" + r["codec"].capitalize() + "Codec"
        formats.append(
            f"IMAGE_FORMAT({codec}, {c_literal(r['type'])}, {c_literal(r['compressor'])}, "
            f"{c_literal(r['name'])}, {c_literal(r['description'])}, {c_literal(' '.join(r['extensions']))}, "
            f"{c_literal(' '.join(r['mimes']))}, {str('import' in r['access']).lower()}, "
            f"{str('export' in r['access']).lower()})")
    lines = [f"{r['type']}|{r['extensions'][0]}|{r['description']}\r" for r in rows if "export" in r["access"]]
    # Always one string literal: an empty one when no format is exported.
    listing = [header] + ([c_literal(line) for line in lines] or ['""'])
    write_if_changed(outdir / "image_formats.inc", "\n".join(formats) + "\n")
    write_if_changed(outdir / "image_output_types.inc", "\n".join(listing) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
