#!/usr/bin/env python3
"""Generates the host library's C header and its operation table from the host API catalogue.

usage: gen_hostapi.py CATALOGUE OUTDIR
writes OUTDIR/hostapi/fm_api.h (the FM_ declarations) and OUTDIR/hostapi/fm_catalogue.inc
(one HOSTAPI_OPERATION(id, name, class, has_record) row per host operation).
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from hostapi_catalogue import read_catalogue  # noqa: E402


def c_param(p) -> str:
    return f"{p.ctype} {p.name}"


def declaration(op) -> str:
    params = [c_param(p) for p in op.params]
    if op.has_record:
        params.append("HostExceptionRecord* err")
    return f"HOSTAPI_EXPORT {op.return_type} {op.name}({', '.join(params) or 'void'});"


def write_if_changed(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main() -> int:
    catalogue, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    ops = read_catalogue(catalogue)
    host_ops = [op for op in ops if not op.is_link]

    lines = [
        "// Generated from host/api/catalogue.txt by tools/gen_hostapi.py. Do not edit.",
        "#pragma once",
        "#include \"hostapi/types.h\"",
        "",
        "#ifdef __cplusplus",
        "extern \"C\" {",
        "#endif",
        "",
    ]
    current = None
    for op in host_ops:
        if op.host_class != current:
            current = op.host_class
            lines.append(f"// {current}")
        lines.append(declaration(op))
    lines += ["", "#ifdef __cplusplus", "}", "#endif", ""]
    write_if_changed(outdir / "hostapi" / "fm_api.h", "\n".join(lines))

    rows = ["// Generated from host/api/catalogue.txt by tools/gen_hostapi.py. Do not edit."]
    for op in host_ops:
        rows.append(
            f"HOSTAPI_OPERATION({op.msg_id}, {op.name}, {op.host_class}, {'true' if op.has_record else 'false'})"
        )
    write_if_changed(outdir / "hostapi" / "fm_catalogue.inc", "\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
