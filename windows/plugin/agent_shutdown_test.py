#!/usr/bin/env python3
"""The plug-in's agent ends with the host: vellhost.exe loads the plug-in that carries the test agent, a
forwarded call starts the agent (it answers its process id), and once vellhost.exe has sent Shutdown and
ended, no agent program runs in the Wine prefix.

usage: agent_shutdown_test.py --wine WINE_SH ROOT --vellhost EXE --bundle DIR
"""
from __future__ import annotations

import argparse
import re
import subprocess
import sys
import time
from pathlib import Path

AGENT_PROGRAM = b"drossel32.exe"


def agent_processes(prefix: Path) -> list[int]:
    """The Linux process ids of the agent programs that run in the prefix."""
    found = []
    marker = b"WINEPREFIX=" + bytes(prefix) + b"\0"
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            command = (entry / "cmdline").read_bytes().lower()
            environment = (entry / "environ").read_bytes() + b"\0"
        except OSError:
            continue
        if AGENT_PROGRAM in command and marker in environment:
            found.append(int(entry.name))
    return found


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", nargs=2, required=True)
    parser.add_argument("--vellhost", required=True)
    parser.add_argument("--bundle", required=True)
    options = parser.parse_args()
    wine_sh, root = (Path(part).resolve() for part in options.wine)
    prefix = root / "prefix"
    if agent_processes(prefix):
        print("an agent runs before the test", file=sys.stderr)
        return 1
    done = subprocess.run([str(wine_sh), str(root), "run", str(Path(options.vellhost).resolve()), "--bundle",
                           "Z:" + options.bundle, "-e", 'Vell_GetImageInfo ( "started" )'],
                          capture_output=True, text=True, timeout=120)
    if not re.fullmatch(r"[0-9]+:started\r?\n", done.stdout):
        print(f"the forwarded call answered {done.stdout!r} {done.stderr!r}", file=sys.stderr)
        return 1
    # vellhost.exe has ended; a process that the system is still taking down gets a moment.
    for _ in range(20):
        left = agent_processes(prefix)
        if not left:
            return 0
        time.sleep(0.1)
    print(f"agent processes left after Shutdown: {left}", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
