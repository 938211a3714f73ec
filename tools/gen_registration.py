#!/usr/bin/env python3
"""Generates the plug-in's handler declarations and registration table from the registration table
(core/functions.txt) and the agent-call table (agentlink/agent_calls.txt).

usage: gen_registration.py FUNCTIONS AGENT_CALLS OUTDIR declarations|agent-link|in-process
  declarations  OUTDIR/core/handler_declarations.inc: the handlers of the functions whose body runs in
                the plug-in, wholly or in part
  agent-link    OUTDIR/plugin/registration_table.inc: the lists registered at Init, in their order; a
                function that runs in the agent is registered with the forwarding handler of its message
  in-process    the same lists for the plug-in that runs every body itself: a function that runs in
                the agent is registered with its body; one that runs partly in the plug-in (both) keeps
                the plug-in's handler, which runs the rest itself
The lists are included by plugin/registration_lists.cpp.
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import agent_call_of, read_agent_calls, read_table  # noqa: E402
from tables import generated_note, run, write_if_changed  # noqa: E402

NOTE = generated_note("gen_registration.py", "core/functions.txt", "agentlink/agent_calls.txt")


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


def declarations(table) -> str:
    lines = [NOTE, "namespace vell::handlers {"]
    lines += [
        f"int16_t {f.name}(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result);"
        for f in table.functions
        if f.has_handler
    ]
    lines += ["}  // namespace vell::handlers", ""]
    return "\n".join(lines)


def registration_table(table, calls, in_process: bool) -> str:
    def handler(f) -> str:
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

    rows = [NOTE, "constexpr LocalizedFunctionEntry kLocalizedFunctions[] = {"]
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
    functions, agent_calls, outdir, what = sys.argv[1], sys.argv[2], Path(sys.argv[3]), sys.argv[4]
    table = read_table(Path(functions))
    calls = read_agent_calls(Path(agent_calls), table)
    if what == "declarations":
        write_if_changed(outdir / "core" / "handler_declarations.inc", declarations(table))
    elif what in ("agent-link", "in-process"):
        write_if_changed(outdir / "plugin" / "registration_table.inc",
                         registration_table(table, calls, what == "in-process"))
    else:
        raise ValueError(f"unknown output {what!r}")
    return 0


if __name__ == "__main__":
    run(main)
