#!/usr/bin/env python3
"""Generates the plug-in's registration table from core/functions.txt.

usage: gen_registration.py FUNCTIONS OUTDIR
writes OUTDIR/core/handler_declarations.inc (the handlers of the functions whose body runs in the
plug-in) and OUTDIR/plugin/registration_table.inc (the lists registered at Init, in their order).
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import read_table  # noqa: E402

HEADER = "// Generated from core/functions.txt by tools/gen_registration.py. Do not edit."


def cxx_u16(text: str) -> str:
    out = []
    for ch in text:
        if ch == "\\":
            out.append("\\\\")
        elif ch == '"':
            out.append('\\"')
        elif ch == "\n":
            out.append("\\n")
        elif ord(ch) < 0x20 or ord(ch) > 0x7E:
            out.append(f"\\u{ord(ch):04X}")
        else:
            out.append(ch)
    return 'u"' + "".join(out) + '"'


def handler(f) -> str:
    if f.body == "agent":
        return f"&ForwardingHandler<{f.message}>"
    return f"&GuardedHandler<&handlers::{f.name}>"


def literal_rows(functions) -> list[str]:
    return [
        f"    {{{f.fid}, {cxx_u16(f.name)}, {cxx_u16(f.prototype)}, {f.min_args}, {f.max_args}, 0x{f.flags:04X}, "
        f"{handler(f)}}},"
        for f in functions
    ]


def write_if_changed(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    if not path.exists() or path.read_text(encoding="utf-8") != text:
        path.write_text(text, encoding="utf-8")


def main() -> int:
    table = read_table(Path(sys.argv[1]))
    outdir = Path(sys.argv[2])
    by_id = {f.fid: f for f in table.functions}

    decls = [HEADER, "namespace vell::handlers {"]
    decls += [
        f"int16_t {f.name}(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result);"
        for f in table.functions
        if f.body != "agent"
    ]
    decls += ["}  // namespace vell::handlers", ""]
    write_if_changed(outdir / "core" / "handler_declarations.inc", "\n".join(decls))

    localized = [f for f in table.functions if f.localized]
    before_files = [f for f in table.functions if 51 <= f.fid <= 63]
    files = [f for f in table.functions if 64 <= f.fid <= 77]
    after_steps = [f for f in table.functions if f.fid >= 78]

    rows = [HEADER, "namespace vell {", "", "inline constexpr LocalizedFunctionEntry kLocalizedFunctions[] = {"]
    rows += [f"    {{{f.fid}, {f.min_args}, {f.max_args}, 0x{f.flags:04X}, {handler(f)}}}," for f in localized]
    rows += ["};", "", "inline constexpr LiteralFunctionEntry kFunctionsBeforeFiles[] = {"]
    rows += literal_rows(before_files)
    rows += ["};", "", "inline constexpr LiteralFunctionEntry kFileFunctions[] = {"]
    rows += literal_rows(files)
    rows += ["};", "", "inline constexpr StepEntry kScriptSteps[] = {"]
    for s in table.steps:
        rows.append(
            f"    {{{s.step_id}, {cxx_u16(s.name)}, {cxx_u16(s.definition())}, {s.step_id + 2500}, "
            f"{handler(by_id[s.function_id])}}},"
        )
    rows += ["};", "", "inline constexpr LiteralFunctionEntry kFunctionsAfterSteps[] = {"]
    rows += literal_rows(after_steps)
    rows += ["};", "", "}  // namespace vell", ""]
    write_if_changed(outdir / "plugin" / "registration_table.inc", "\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
