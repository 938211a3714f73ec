#!/usr/bin/env python3
"""Vell_InsertFile and Vell_ExportField of Vellarion.dll under Wine: vellhost.exe inserts files of a fresh
folder of the prefix's drive C: into containers (written out with -o) and exports containers into it; this
side sets up the files and reads the bytes.

usage: insert_export_test.py --wine WINE_SH ROOT --vellhost EXE --bundle DIR
"""
from __future__ import annotations

import subprocess
import sys

from item_operations_test import Items, q, run_groups

# Bytes that a text conversion or a short write would change: NULs, line ends, bytes above 127, and more
# than one write piece would hold if pieces were small.
BINARY = bytes(range(256)) * 300 + b"\r\n\x00end"


def container_of(t: Items, name: str) -> tuple[str, bytes | None]:
    """The answer of Vell_InsertFile on the file, and the container's main stream that -o wrote."""
    out = t.root / "container.out"
    out.unlink(missing_ok=True)
    done = subprocess.run([*t.host.command, "-e", f"Vell_InsertFile ( {t.path(name)} ; 0 ; 0 )", "-o",
                           f"C:\\{t.root.parent.name}\\{t.root.name}\\{out.name}"],
                          capture_output=True, text=True, timeout=120)
    stream = out.read_bytes() if out.is_file() else None
    out.unlink(missing_ok=True)
    return done.stdout.splitlines()[0] if done.stdout else done.stderr, stream


def inserts(t: Items):
    (t.root / "data.bin").write_bytes(BINARY)
    t.write("note.txt", "plain text")
    answer, stream = container_of(t, "data.bin")
    t.check(f"a file goes into the container's file stream (answered {answer!r})",
            answer == f"FILE {len(BINARY)}")
    t.check("the container holds the file's bytes as they are", stream == BINARY)
    t.expect([(f"Vell_InsertFile ( {t.path('note.txt')} ; 0 ; 1 )", "plain text"),
              (f"Vell_InsertFile ( {t.path('missing.bin')} ; 0 ; 0 )", "$-43:Could not find referenced file"),
              (f"Vell_InsertFile ( {t.path('missing.bin')} ; 0 ; 1 )", "$-43:Could not find referenced file"),
              (f"Vell_InsertFile ( {t.path()} ; 0 ; 0 )", "$-1302:Error reading target data")])


def exports(t: Items):
    (t.root / "data.bin").write_bytes(BINARY)
    t.write("old.bin", "old contents")
    t.write("kept.bin", "kept")
    container = f"Vell_InsertFile ( {t.path('data.bin')} ; 0 ; 0 )"
    taken = "$20200:Target file already exists and replace flag is false"
    t.expect([(f"Vell_ExportField ( {container} ; {t.path('new.bin')} ; 0 )", ""),
              (f"Vell_ExportField ( {container} ; {t.path('old.bin')} ; 1 )", ""),
              (f"Vell_ExportField ( {container} ; {t.path('kept.bin')} ; 0 )", taken),
              # The step's choice 1 is "No", not a yes.
              (f"Perform ( \"Export Field\" ; $r ; {container} ; {t.path('kept.bin')} ; 1 )", taken),
              (f"Vell_ExportField ( \"some text\" ; {t.path('words')} ; 0 )", ""),
              (f"Vell_ExportField ( {container} ; {t.path('nofolder/x.bin')} ; 0 )",
               "$-120:Bad path or filename")])
    t.check("an export writes a new file with the container's bytes",
            (t.root / "new.bin").read_bytes() == BINARY)
    t.check("an export with replace replaces the old contents", (t.root / "old.bin").read_bytes() == BINARY)
    t.check("a refused export keeps the file", t.read("kept.bin") == "kept")
    t.check("a text is written with the text extension", t.read("words.txt") == "some text")
    t.expect([(f"Perform ( \"Export Field\" ; $r ; \"step text\" ; {t.path('kept.bin')} ; 2 )", "")])
    t.check("the step's choice 2 replaces", t.read("kept.bin") == "step text")
    t.check("no temporary files are left",
            t.names() == {"data.bin", "new.bin", "old.bin", "kept.bin", "words.txt"})


def main() -> int:
    return run_groups("vell-insert-", (inserts, exports))

if __name__ == "__main__":
    sys.exit(main())
