#!/usr/bin/env python3
"""Generates the host library's operation declarations from the host API catalogue.

usage: gen_hostapi.py CATALOGUE OUTDIR
writes OUTDIR/hostapi/fm_api_declarations.inc (the FM_ declarations, included by the hand-written
hostapi/fm_api.h).
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from hostapi_catalogue import read_catalogue  # noqa: E402
from tables import generated_note, run, write_if_changed  # noqa: E402

NOTE = generated_note("gen_hostapi.py", "host/api/catalogue.txt")


def declaration(op) -> str:
    params = [f"{p.ctype} {p.name}" for p in op.params]
    if op.has_record:
        params.append("HostExceptionRecord* err")
    return f"HOSTAPI_EXPORT {op.return_type} {op.name}({', '.join(params) or 'void'});"


def declarations(host_ops) -> str:
    lines = [NOTE]
    current = None
    for op in host_ops:
        if op.host_class != current:
            current = op.host_class
            lines.append(f"// {current}")
        lines.append(declaration(op))
    return "\n".join(lines + [""])


def main() -> int:
    catalogue, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    host_ops = [op for op in read_catalogue(catalogue) if not op.is_link]
    write_if_changed(outdir / "hostapi" / "fm_api_declarations.inc", declarations(host_ops))
    return 0


if __name__ == "__main__":
    run(main)
