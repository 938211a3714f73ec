#!/usr/bin/env python3
"""Generates the plug-in's handler declarations and registration table from the function table
(core/functions.txt).

usage: gen_registration.py FUNCTIONS OUTDIR declarations|agent-link|in-process|windows
  declarations  OUTDIR/core/handler_declarations.inc: the handlers of the functions whose body runs in
                the plug-in, wholly or in part
  agent-link    OUTDIR/plugin/registration_table.inc: the lists registered at Init, in their order; a
                function that runs in the agent is registered with the forwarding handler of its message
  in-process    the same lists for the plug-in that runs every body itself: a function that runs in
                the agent is registered with its body; one that runs partly in the plug-in (both) keeps
                the plug-in's handler, which runs the rest itself
  windows       the same lists for the Windows plug-in, whose tree builds only the handlers of the
                records marked "windows | built": a function that runs in the agent is
                registered with the forwarding handler of its message, every other function with a
                generated body (namespace pending) that records "Feature is not implemented yet."
The lists are included by plugin/registration_lists.cpp (windows: windows/plugin/registration_lists.cpp).
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import agent_call_of, not_implemented_body, read_table  # noqa: E402
from tables import generated_note, run, wide_literal, write_if_changed  # noqa: E402

NOTE = generated_note("gen_registration.py", "core/functions.txt")


def cxx_u16(text: str) -> str:
    return wide_literal(text, "u", '\\"', "\\u{:04X}")


def declarations(table) -> str:
    lines = [NOTE, "namespace vell::handlers {"]
    lines += [
        f"int16_t {f.name}(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result);"
        for f in table.functions
        if f.has_handler
    ]
    lines += ["}  // namespace vell::handlers", ""]
    return "\n".join(lines)


def registration_table(table, calls, in_process: bool, built: set[str] | None = None) -> str:
    def pending(f) -> bool:
        return built is not None and f.has_handler and f.name not in built

    def handler(f) -> str:
        if pending(f):
            return f"&GuardedHandler<&pending::{f.name}>"
        if f.kind in ("plugin", "both"):
            return f"&GuardedHandler<&handlers::{f.name}>"
        call = agent_call_of(calls, f.name)
        if in_process:
            return f"&GuardedHandler<&{call.symbol}>"
        return f"&ForwardingHandler<{call.msg_id} /* {call.message} */>"

    def literal_rows(functions) -> list[str]:
        return [
            f"    {{{f.fid}, {cxx_u16(f.name)}, {cxx_u16(f.prototype)}, {f.min_args}, {f.max_args}, "
            f"0x{f.flags:04X}, {handler(f)}}},"
            for f in functions
        ]

    by_id = {f.fid: f for f in table.functions}
    localized = [f for f in table.functions if f.localized]
    before_files = [f for f in table.functions if 51 <= f.fid <= 63]
    files = [f for f in table.functions if 64 <= f.fid <= 77]
    after_steps = [f for f in table.functions if f.fid >= 78]

    rows = [NOTE]
    if built is not None:
        rows += ["namespace pending {"]
        for f in table.functions:
            if pending(f):
                rows += not_implemented_body(f.name)
        rows += ["}  // namespace pending", ""]
    rows += ["constexpr LocalizedFunctionEntry kLocalizedFunctions[] = {"]
    rows += [f"    {{{f.fid}, {f.min_args}, {f.max_args}, 0x{f.flags:04X}, {handler(f)}}}," for f in localized]
    rows += ["};", "", "constexpr LiteralFunctionEntry kFunctionsBeforeFiles[] = {"]
    rows += literal_rows(before_files)
    rows += ["};", "", "constexpr LiteralFunctionEntry kFileFunctions[] = {"]
    rows += literal_rows(files)
    rows += ["};", "", "constexpr StepEntry kScriptSteps[] = {"]
    for s in table.steps:
        rows.append(
            f"    {{{s.step_id}, {cxx_u16(s.name)}, {cxx_u16(s.definition())}, {s.step_id + 2500}, "
            f"{handler(by_id[s.function_id])}}},"
        )
    rows += ["};", "", "constexpr LiteralFunctionEntry kFunctionsAfterSteps[] = {"]
    rows += literal_rows(after_steps)
    rows += ["};", ""]
    return "\n".join(rows)


def main() -> int:
    functions, outdir, what = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    table = read_table(Path(functions))
    if what == "declarations":
        write_if_changed(outdir / "core" / "handler_declarations.inc", declarations(table))
    elif what in ("agent-link", "in-process"):
        write_if_changed(outdir / "plugin" / "registration_table.inc",
                         registration_table(table, table.calls, what == "in-process"))
    elif what == "windows":
        write_if_changed(outdir / "plugin" / "registration_table.inc",
                         registration_table(table, table.calls, False, table.windows_built))
    else:
        raise ValueError(f"unknown output {what!r}")
    return 0


if __name__ == "__main__":
    run(main)
