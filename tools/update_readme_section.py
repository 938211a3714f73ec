#!/usr/bin/env python3
"""Puts a text the build writes into a section of a Markdown file, between the lines
"<!-- begin NAME -->" and "<!-- end NAME -->", or checks that it is there.

usage: tools/update_readme_section.py [--check] MARKDOWN NAME TEXT-FILE
With --check it changes nothing and fails (exit status 1), showing both texts, when the section differs;
without, it writes the section when it differs. A file without the two lines fails either way.
"""
import argparse
import sys
from pathlib import Path


def replace_section(document: str, name: str, text: str) -> str:
    begin, end = f"<!-- begin {name} -->\n", f"<!-- end {name} -->\n"
    start = document.find(begin)
    stop = document.find(end, start + len(begin)) if start >= 0 else -1
    if start < 0 or stop < 0:
        raise SystemExit(f'the section "{name}" is missing: it needs the lines {begin.strip()} and {end.strip()}')
    return document[:start + len(begin)] + text + document[stop:]


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--check", action="store_true")
    parser.add_argument("markdown", type=Path)
    parser.add_argument("name")
    parser.add_argument("text", type=Path)
    args = parser.parse_args()
    document = args.markdown.read_text(encoding="utf-8")
    text = args.text.read_text(encoding="utf-8")
    updated = replace_section(document, args.name, text)
    if updated == document:
        return 0
    if args.check:
        print(f'{args.markdown}: the section "{args.name}" differs from {args.text}, which holds:\n{text}'
              f"(tools/update_readme_section.py {args.markdown} {args.name} {args.text} writes it)",
              file=sys.stderr)
        return 1
    args.markdown.write_text(updated, encoding="utf-8")
    print(f'{args.markdown}: wrote the section "{args.name}"')
    return 0


if __name__ == "__main__":
    sys.exit(main())
