#!/usr/bin/env python3
"""Generates the bodies' declarations and the agent's body table from the agent-call table
(agentlink/agent_calls.txt), checked against the registration table (core/functions.txt).

usage: gen_agent_functions.py FUNCTIONS AGENT_CALLS OUTDIR bodies|agent
  bodies  OUTDIR/media/bodies/body_declarations.inc: vell::bodies::<function> of every row whose body
          is not the plug-in's own handler; OUTDIR/media/bodies/not_built_bodies.inc: the bodies of the
          rows marked "-", which record "Feature is not implemented yet."
  agent   OUTDIR/agent/agent_body_table.inc: the message and the body of every row but Quit
  pending OUTDIR/agent/pending_bodies.inc: for an agent that is built without the bodies (the Windows
          agent, until the core and media libraries are built for Windows), a body of every row but Quit
          that records "Feature is not implemented yet." under its function's name, and their table
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import not_implemented_body, read_agent_calls, read_table  # noqa: E402
from tables import generated_note, run, write_if_changed  # noqa: E402

NOTE = generated_note("gen_agent_functions.py", "agentlink/agent_calls.txt")
SIGNATURE = "(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result)"


def bodies(calls) -> tuple[str, str]:
    media = [c for c in calls if not c.is_quit and c.body != "handler"]
    declarations = [NOTE] + [f"int16_t {c.function}{SIGNATURE};" for c in media] + [""]
    not_built = [NOTE]
    for c in media:
        if c.body == "-":
            not_built += not_implemented_body(c.function)
    return "\n".join(declarations), "\n".join(not_built + [""])


def agent_body_table(calls) -> str:
    rows = [NOTE] + [f"{{link::k{c.message}, &{c.symbol}}}," for c in calls if not c.is_quit]
    return "\n".join(rows + [""])


def pending_bodies(calls) -> str:
    rows = [c for c in calls if not c.is_quit]
    out = [NOTE]
    for c in rows:
        out += not_implemented_body(c.function)
    out += ["", "constexpr PendingBody kPendingBodies[] = {"]
    out += [f"    {{{c.msg_id}, &{c.function}}}," for c in rows]
    out += ["};", ""]
    return "\n".join(out)


def main() -> int:
    functions, agent_calls, outdir, what = sys.argv[1], sys.argv[2], Path(sys.argv[3]), sys.argv[4]
    calls = read_agent_calls(Path(agent_calls), read_table(Path(functions)))
    if what == "bodies":
        declarations, not_built = bodies(calls)
        write_if_changed(outdir / "media" / "bodies" / "body_declarations.inc", declarations)
        write_if_changed(outdir / "media" / "bodies" / "not_built_bodies.inc", not_built)
    elif what == "agent":
        write_if_changed(outdir / "agent" / "agent_body_table.inc", agent_body_table(calls))
    elif what == "pending":
        write_if_changed(outdir / "agent" / "pending_bodies.inc", pending_bodies(calls))
    else:
        raise ValueError(f"unknown output {what!r}")
    return 0


if __name__ == "__main__":
    run(main)
