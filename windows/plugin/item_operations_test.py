#!/usr/bin/env python3
"""The item operations of Vellarion.dll under Wine: vellhost.exe evaluates the file functions on items in
a fresh folder of the prefix's drive C:, which this side sets up and reads.

usage: item_operations_test.py --wine WINE_SH ROOT --vellhost EXE --bundle DIR
"""
from __future__ import annotations

import argparse
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

# The first bytes of a shell link: its header size and the link class's identifier.
SHELL_LINK_HEADER = bytes.fromhex("4c0000000114020000000000c000000000000046")


class Vellhost:
    """Runs calculations through vellhost.exe and the plug-in, a script of them at a time (a program under
    Wine reads no standard input here)."""

    def __init__(self, options: argparse.Namespace, root: Path, environment: dict[str, str] | None = None):
        wine = [str(Path(part).resolve()) for part in options.wine]
        vellhost = str(Path(options.vellhost).resolve())
        self.command = [*wine, "run", vellhost, "--bundle", "Z:" + options.bundle]
        self.root = root
        self.environment = {**os.environ, **(environment or {})}

    def run(self, calculations: list[str]) -> list[str]:
        """The answer of each calculation (its lines joined by "\\n")."""
        script = self.root / "script.calc"
        script.write_text("".join(c + "\n" for c in calculations), encoding="utf-8")
        done = subprocess.run([*self.command, "--script", f"C:\\{self.root.name}\\{script.name}"],
                              capture_output=True, text=True, encoding="utf-8", timeout=120,
                              env=self.environment)
        answers: list[list[str]] = []
        for line in done.stdout.splitlines():
            if len(answers) < len(calculations) and line == "> " + calculations[len(answers)]:
                answers.append([])
            elif answers:
                answers[-1].append(line)
        if len(answers) != len(calculations):
            raise SystemExit(f"vellhost answered {len(answers)} of {len(calculations)} calculations:\n"
                             f"{done.stdout}")
        return ["\n".join(lines) for lines in answers]


class Items:
    """One group's folder, seen from both sides."""

    def __init__(self, host: Vellhost, root: Path):
        self.host = host
        self.root = root
        root.mkdir()
        self.failures: list[str] = []

    def path(self, name: str = "") -> str:
        """An item of the folder as a text literal, in the database's style ("/C:/folder/name")."""
        return q(f"/C:/{self.root.parent.name}/{self.root.name}" + ("/" + name if name else ""))

    def expect(self, cases: list[tuple[str, str]]):
        """Runs the calculations; each must answer its text (an error result, or nothing on success)."""
        answers = self.host.run([calculation for calculation, _ in cases])
        for (calculation, expected), got in zip(cases, answers):
            if got != expected:
                self.failures.append(f"{calculation}\n  expected: {expected!r}\n  got:      {got!r}")

    def check(self, what: str, condition: bool):
        if not condition:
            self.failures.append(what)

    def write(self, name: str, text: str):
        path = self.root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)

    def read(self, name: str) -> str | None:
        path = self.root / name
        return path.read_text() if path.is_file() else None

    def names(self, folder: str = "") -> set[str]:
        return {item.name for item in (self.root / folder).iterdir()}


def q(text: str) -> str:
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def copies(t: Items):
    t.write("a.txt", "alpha")
    t.write("b.txt", "bravo")
    t.write("tree/inner/deep.txt", "deep")
    (t.root / "out").mkdir()
    a, b, out, taken = t.path("a.txt"), t.path("b.txt"), t.path("out"), t.path("out/a.txt")
    t.expect([(f"Vell_CopyItem ( {a} ; {out} ; 0 )", ""),
              (f"Vell_CopyItem ( {t.path('tree')} ; {out} ; 0 )", ""),
              (f"Vell_CopyItem ( {b} ; {taken} ; 0 )", "$7:CopyItem failed")])
    t.check("a file is copied into a folder and not replaced unasked", t.read("out/a.txt") == "alpha")
    t.check("a folder is copied with its contents", t.read("out/tree/inner/deep.txt") == "deep")
    t.expect([(f"Vell_CopyItem ( {b} ; {taken} ; \"yes\" )", ""),
              # Its own source is never replaced: the copy would delete it.
              (f"Vell_CopyItem ( {a} ; {a} ; 1 )", "$7:CopyItem failed"),
              # A missing folder (-120) fails the destination's resolution already.
              (f"Vell_CopyItem ( {a} ; {t.path('nofolder/b')} ; 0 )", "$-120:CopyItem failed"),
              (f"Vell_CopyItem ( {t.path('tree')} ; {t.path('tree/inner')} ; 0 )", "$-50:CopyItem failed")])
    t.check("a copy with replace replaces", t.read("out/a.txt") == "bravo")
    t.check("a copy onto its source keeps it", t.read("a.txt") == "alpha")
    t.check("no temporary copies are left",
            t.names("out") == {"a.txt", "tree"} and t.names("tree") == {"inner"})


def failed_copy_keeps_the_old_item(t: Items):
    # A file deep in the source whose path (250 characters) leaves no room for the longer temporary name
    # of the copy in the system's paths: the copy that would replace the old folder fails.
    windows_path = f"C:\\{t.root.parent.name}\\{t.root.name}\\source"
    deep = t.root / "source"
    while len(windows_path) < 200:
        deep, windows_path = deep / ("d" * 40), windows_path + "\\" + "d" * 40
    deep.mkdir(parents=True)
    (deep / ("f" * (249 - len(windows_path)))).write_text("new")
    t.write("source/readable.txt", "new")
    t.write("out/source/readable.txt", "old")
    [got] = t.host.run([f"Vell_CopyItem ( {t.path('source')} ; {t.path('out')} ; 1 )"])
    t.check(f"a copy that cannot be made whole fails (answered {got!r})",
            got.startswith("$") and got.endswith(":CopyItem failed"))
    t.check("the old item stays as it was", t.read("out/source/readable.txt") == "old")
    t.check("nothing is left beside it",
            t.names("out/source") == {"readable.txt"} and t.names("out") == {"source"})


def moves(t: Items):
    t.write("m.txt", "move me")
    t.write("dest/taken.txt", "stays")
    t.write("taken.txt", "other")
    dest = t.path("dest")
    t.expect([(f"Vell_MoveItem ( {t.path('m.txt')} ; {dest} )", ""),
              (f"Vell_MoveItem ( {t.path('taken.txt')} ; {dest} )", "$-48:MoveItem failed"),
              (f"Vell_MoveItem ( {t.path('taken.txt')} ; {t.path('dest/taken.txt')} )",
               "$-1407:MoveItem requires destination directory, not file"),
              (f"Vell_MoveItem ( {t.path('dest')} ; {t.path('dest')} )", "$-50:MoveItem failed")])
    t.check("a moved file is in its new folder only",
            t.read("dest/m.txt") == "move me" and t.read("m.txt") is None)
    t.check("a move never replaces", t.read("dest/taken.txt") == "stays" and t.read("taken.txt") == "other")


def deletes(t: Items):
    t.write("d.txt", "x")
    t.write("full/inner/f.txt", "x")
    t.write("trashed/f.txt", "x")
    full = t.path("full")
    t.expect([(f"Vell_DeleteItem ( {full} ; 0 )", "$-1302:folderFlag must be set to delete a directory"),
              (f"Perform ( \"Delete Item\" ; $r ; {full} ; 0 )",
               '$-1302:Options must be set to "Including Folders" to delete a directory'),
              (f"Vell_DeleteItem ( {full} ; \"7\" )", "$-50:"),
              ('Vell_DeleteItem ( "/C:/" ; 1 )',
               "$-54:DeleteItem refuses to delete a volume, the home folder, a system folder or a folder "
               "that holds one")])
    t.check("a folder without the flag stays", t.read("full/inner/f.txt") == "x")
    t.expect([(f"Perform ( \"Delete Item\" ; $r ; {t.path('d.txt')} ; 0 )", ""),
              (f"Vell_DeleteItem ( {full} ; 1 )", ""),
              (f"Vell_DeleteItem ( {t.path('trashed')} ; 2 )", "")])
    t.check("deleted and trashed items are gone", not t.names())


def renames(t: Items):
    t.write("r.txt", "rename me")
    t.write("taken.txt", "taken")
    t.expect([(f"Vell_RenameItem ( {t.path('r.txt')} ; \"s.txt\" )", "")])
    s = t.path("s.txt")
    t.expect([(f"Vell_RenameItem ( {s} ; {q(name)} )", answer)
              for name, answer in [("taken.txt", "$516:RenameItem failed"),
                                   ("a\\b", "$-37:RenameItem failed"),
                                   ("..", "$-37:RenameItem failed"),
                                   ("x:y", "$-37:RenameItem failed")]])
    t.check("the renamed item keeps its contents", t.read("s.txt") == "rename me" and t.read("r.txt") is None)
    t.check("a refused name changes nothing", t.names() == {"s.txt", "taken.txt"})


def folders_and_aliases(t: Items):
    t.write("target.txt", "target")
    target = t.path("target.txt")
    t.expect([(f"Vell_CreateFolder ( {t.path()} ; \"new\" )", ""),
              (f"Vell_CreateFolder ( {t.path()} ; \"new\" )", "$183:CreateFolder failed"),
              (f"Vell_CreateFolder ( {target} ; \"x\" )",
               "$-1407:CreateFolder requires destination directory, not file"),
              (f"Vell_CreateAlias ( {target} ; {t.path('new/link')} )", ""),
              (f"Vell_CreateAlias ( {target} ; {t.path('new/link.LNK')} )",
               "$0:Specified alias file already exists")])
    link = t.root / "new" / "link.LNK"
    t.check("the folder is made and holds the alias, a shell link named with .LNK",
            t.names("new") == {"link.LNK"} and link.read_bytes().startswith(SHELL_LINK_HEADER))


def opens(t: Items):
    # Nothing is launched: an item of a kind no program opens is refused by the shell.
    t.write("x.vellnothing", "x")
    item = t.path("x.vellnothing")
    t.expect([(f"Vell_OpenItem ( {item} )", "$-34:OpenItem failed"),
              (f"Vell_OpenItem ( {t.path('missing.txt')} )", "$-43:OpenItem failed"),
              (f"Vell_OpenItem ( {item} ; \"2\" )", "$-50:Options must be a Number.")])


def run_groups(prefix: str, groups) -> int:
    """Runs each group in a folder of its own under a fresh folder of the prefix's drive C:, which is
    removed afterwards; prints the failures and answers the exit status."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", nargs=2, required=True, metavar=("WINE_SH", "ROOT"))
    parser.add_argument("--vellhost", required=True)
    parser.add_argument("--bundle", required=True)
    options = parser.parse_args()
    root = Path(tempfile.mkdtemp(prefix=prefix, dir=Path(options.wine[1]) / "prefix" / "drive_c"))
    host = Vellhost(options, root)
    failures = []
    try:
        for group in groups:
            items = Items(host, root / group.__name__)
            group(items)
            failures += [f"{group.__name__}: {failure}" for failure in items.failures]
    finally:
        shutil.rmtree(root, ignore_errors=True)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


def main() -> int:
    return run_groups("vell-items-", (copies, failed_copy_keeps_the_old_item, moves, deletes, renames,
                                      folders_and_aliases, opens))

if __name__ == "__main__":
    sys.exit(main())
