#!/usr/bin/env python3
"""Generates the bodies' declarations, their error-boundary wrappers and the agent's body table from the
messages and boundaries of the function table (core/functions.txt).

usage: gen_agent_functions.py FUNCTIONS OUTDIR bodies|LIBRARY-handlers|agent|pending
  bodies  OUTDIR/media/bodies/body_declarations.inc: vell::bodies::<function> of every message whose body
          is not the plug-in's own handler; OUTDIR/media/bodies/not_built_bodies.inc: the bodies of the
          messages marked "-", which record "Feature is not implemented yet."; for the functions the
          agent runs behind the boundary, OUTDIR/media/bodies/boundary_declarations.inc:
          the bodies proper (vell::bodies::work::<function>, handed the parameters read for them) and
          OUTDIR/media/bodies/boundaries.inc: vell::bodies::<function>, the wrapper that checks the count,
          reads the parameters, calls the body and finishes its errors
  LIBRARY-handlers
          for the plug-in's own handlers on the boundary that their records place in LIBRARY (core,
          files or media, whose folder is media/bodies): OUTDIR/<its folder>/handler_work_declarations.inc,
          their bodies proper (vell::handlers::work::<function>), and OUTDIR/<its folder>/
          handler_boundaries.inc, the handlers vell::handlers::<function> that check, read, call the body
          and finish its errors
  agent   OUTDIR/agent/agent_body_table.inc: the message and the body of every message but Quit
  pending OUTDIR/agent/pending_bodies.inc: for an agent that is built without the bodies (the Windows
          test agent), a body of every message but Quit that records "Feature is not implemented yet."
          under its function's name, and their table
"""
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from function_table import (HANDLER_LIBRARIES, agent_call_of, kind_and_noun, not_implemented_body,  # noqa: E402
                            read_table)
from gen_errors import c_literal  # noqa: E402
from tables import TableError, generated_note, run, write_if_changed  # noqa: E402

NOTE = generated_note("gen_agent_functions.py", "core/functions.txt")
SIGNATURE = "(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, HostData* result)"


def bodies(calls) -> tuple[str, str]:
    media = [c for c in calls if not c.is_quit and c.body != "handler"]
    declarations = [NOTE] + [f"int16_t {c.function}{SIGNATURE};" for c in media] + [""]
    not_built = [NOTE]
    for c in media:
        if c.body == "-":
            not_built += not_implemented_body(c.function)
    return "\n".join(declarations), "\n".join(not_built + [""])


BOUNDARY_NOTE = NOTE

# A standard parameter kind: the body's parameter type, and the wrapper's reading of parameter {i} into
# {v} (a statement that returns the failure; {noun}: the noun a named kind's failure names it by) with the
# expression that hands it on.
READERS = {
    "text": ("const std::string&",
             "Result<std::string> {v} = GetTextParameter(parms, {i});\n"
             'if (!{v})\n    return CouldNotGetParameter({v}.status(), {i}, "text");', "*{v}"),
    "number": ("double",
               "Result<double> {v} = GetDoubleParameter(parms, {i});\n"
               'if (!{v})\n    return CouldNotGetParameter({v}.status(), {i}, "number");', "*{v}"),
    "integer": ("long",
                "Result<long> {v} = GetIntegerParameter(parms, {i});\n"
                'if (!{v})\n    return CouldNotGetParameter({v}.status(), {i}, "integer");', "*{v}"),
    "boolean": ("bool",
                "Result<bool> {v} = GetBooleanParameter(parms, {i});\n"
                'if (!{v})\n    return CouldNotGetParameter({v}.status(), {i}, "boolean");', "*{v}"),
    "host-boolean": ("bool",
                     "Result<bool> {v} = GetHostBooleanParameter(parms, {i});\n"
                     'if (!{v})\n    return CouldNotGetParameter({v}.status(), {i}, "boolean");', "*{v}"),
    "sound": ("sound::MovieHolder&", "sound::MovieHolder {v};\n"
              "VELL_RETURN_IF_ERROR(LoadSoundParameter(parms, {i}, {v}));", "{v}"),
    "movie": ("sound::MovieHolder&", "sound::MovieHolder {v};\n"
              'VELL_RETURN_IF_ERROR(LoadMovieParameter(parms, {i}, "{noun}", {v}));', "{v}"),
    "time": ("const ParameterTime&", "Result<ParameterTime> {v} = LoadTimeParameter(parms, {i}, false);\n"
             "if (!{v})\n    return {v}.status();", "*{v}"),
    "signed-time": ("const ParameterTime&", "Result<ParameterTime> {v} = LoadTimeParameter(parms, {i}, true);\n"
                    "if (!{v})\n    return {v}.status();", "*{v}"),
    "image": ("bodies::OpenedImage&", "Result<bodies::OpenedImage> {v} = "
              "bodies::OpenImageParameter(files::ParameterAt(parms, {i}).get());\nif (!{v})\n    return {v}.status();", "*{v}"),
    "image-type": ("FourCC", "Result<FourCC> {v} = GetImageTypeParameter(parms, {i});\nif (!{v})\n    return {v}.status();",
                   "*{v}"),
    # The parameter as the host gave it, for a body that reads it by what it holds.
    "data": ("host::ConstDataRef", "host::ConstDataRef {v} = host::ConstDataVectRef(parms).At({i});", "{v}"),
}
MORE_PARAMETERS = "const HostDataVect* parms"
# The variable that holds an optional parameter of a kind, which starts as its default (or, without one, as
# an empty std::optional of this type, and the body is handed that).
OPTIONAL_TYPES = {"text": "std::string", "number": "double", "integer": "long", "boolean": "bool",
                  "host-boolean": "bool", "time": "ParameterTime", "signed-time": "ParameterTime",
                  "data": "host::ConstDataRef"}
# The optional kinds handed to the body by reference.
OPTIONAL_BY_REFERENCE = ("text", "time", "signed-time")
# An answer of a body, by the function's errors column: the parameter it is handed first (the wrapper hands
# it the result as `answer`), what it returns, and how the wrapper starts its finisher
# (core/handlers/error_boundary.h).
ANSWERS = {
    ("record", "container"): ("ContainerResult result", "Status", "FinishRecordContainer({name}, result"),
    ("record", "any"): ("AnyResult result", "Status", "FinishRecordAny({name}, result"),
    ("record", "text"): (None, "Result<std::string>", "FinishRecordText({name}, result"),
    ("record", "outcome"): (None, "Status", "FinishRecordOutcome({name}, result, {characters}"),
    ("record", "recorded-text"): (None, "Result<std::string>", "FinishRecordTextOutcome({name}, result"),
    ("result", "container"): ("ContainerResult result", "ResultAnswer<Filled>", "FinishResultContainer({name}, result"),
    ("result", "text"): (None, "ResultAnswer<std::string>", "FinishResultText(result"),
    ("result", "done"): (None, "ResultAnswer<Done>", "FinishResultDone(result"),
    ("result", "any"): ("AnyResult result", "ResultAnswer<TextOrSet>", "FinishResultAny(result"),
}
# The code of a count out of range: the record's -50, or the 20100 of the functions that report in their
# result.
COUNT_CODES = {"record": "err::kParamError", "result": "err::kParameterCount"}
# What a body that is handed the call gets first, and the wrapper's arguments for it.
CALL_PARAMETERS = (["int16_t functionId", "const HostExprEnv* env"], ["functionId", "env"])


def answer_of(b):
    return ANSWERS[(b.function.errors, b.answer)]


def boundary_rows(table, calls):
    """The boundaries of the functions whose body the agent (or the in-process plug-in) runs."""
    rows = [b for b in table.boundaries if b.function.kind != "plugin"]
    for b in rows:
        name = b.function.name
        if agent_call_of(calls, name).body != "body":
            raise TableError(f"{name}: only a body of its own (message | id | body) has a wrapper")
    return rows


def handler_rows(table, library: str):
    """The boundaries of the plug-in's own handlers that LIBRARY holds."""
    return [b for b in table.boundaries if table.handler_libraries.get(b.function.name) == library]


def hands_on(b, plugin_side: bool) -> bool:
    """Whether the wrapper is the plug-in's side of a function the agent runs too: its body answers none for
    an input it leaves to the agent, and the wrapper hands that input on (vell::handlers::plugin_side::)."""
    if not (plugin_side and b.function.kind == "both"):
        return False
    if answer_of(b)[1] != "Status":
        raise TableError(f"{b.function.name} (handler in): the plug-in's side of a function hands on only a Status")
    return True


def returned_of(b, plugin_side: bool) -> str:
    return "std::optional<Status>" if hands_on(b, plugin_side) else answer_of(b)[1]


def work_parameters(b) -> list[str]:
    first = answer_of(b)[0]
    params = list(CALL_PARAMETERS[0]) if b.handed_call else []
    params += [first] if first else []
    kinds = [kind_and_noun(written)[0] for written in b.parameters]
    params += [f"{READERS[kind][0]} parameter{i + 1}" for i, kind in enumerate(kinds)]
    params += [f"{optional_parameter_type(kind, default)} parameter{i + 1}"
               for i, (kind, default) in enumerate(b.optional, len(b.parameters))]
    return params + ([MORE_PARAMETERS] if b.reads_more else [])


def optional_parameter_type(kind: str, default: str | None) -> str:
    """The body's parameter type of an optional parameter: its kind's, or std::optional without a default."""
    if default is not None:
        return READERS[kind][0]
    optional = f"std::optional<{OPTIONAL_TYPES[kind]}>"
    return f"const {optional}&" if kind in OPTIONAL_BY_REFERENCE else optional


def boundary_declarations(boundaries, plugin_side: bool = False) -> str:
    lines = [BOUNDARY_NOTE]
    lines += [f"{returned_of(b, plugin_side)} {b.function.name}({', '.join(work_parameters(b))});"
              for b in boundaries]
    return "\n".join(lines + [""])


def handing_on(name: str, opening: str, body: list[str]) -> list[str]:
    """The plug-in's side of a function the agent runs too: the finisher answers unless the body left the
    input, which goes to `otherInputs` with the call's arguments."""
    call = body[-1].removeprefix("return ").removesuffix(";")
    body = body[:-1] + [f"std::optional<Status> read = {call};", "handedOn = !read;",
                        "return read.value_or(Status::Ok());"]
    return (["namespace plugin_side {", "",
             f"int16_t {name}(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms, "
             "HostData* result, ExternalFunctionHandler otherInputs) {",
             "    bool handedOn = false;", f"    const int16_t answered = {opening.removeprefix('return ')}"]
            + [f"        {line}" for line in body]
            + ["    });", "    return handedOn ? otherInputs(functionId, env, parms, result) : answered;", "}", "",
               "} // namespace plugin_side", ""])


def optional_reading(kind: str, default: str | None, i: int) -> list[str]:
    """The reading of the optional parameter {i} into parameter{i + 1}: its default (or none) when the call
    leaves it out, else read as a parameter of its kind is."""
    _, reading, handed = READERS[kind]
    read = reading.format(v=f"read{i + 1}", i=i).split("\n")
    value = f"std::move({handed.format(v=f'read{i + 1}')})"
    if default is not None:
        variable, keep = f"{OPTIONAL_TYPES[kind]} parameter{i + 1} = {default};", f"parameter{i + 1} = {value};"
    else:
        variable, keep = f"std::optional<{OPTIONAL_TYPES[kind]}> parameter{i + 1};", f"parameter{i + 1}.emplace({value});"
    return [variable, f"if (ParameterCount(parms) > {i}) {{"] + [f"    {line}" for line in read] + [f"    {keep}", "}"]


def boundary_wrapper(b, plugin_side: bool = False) -> list[str]:
    name, f = b.function.name, b.function
    body = []
    if b.count_message is not None:
        code = "" if f.errors == "record" else f", {COUNT_CODES[f.errors]}"
        body.append(f"VELL_RETURN_IF_ERROR(CheckParameterCountWithin(parms, {f.min_args}, {f.max_args}, "
                    f"{c_literal(b.count_message)}{code}));")
    first, returned, finisher = answer_of(b)
    arguments = list(CALL_PARAMETERS[1]) if b.handed_call else []
    arguments += ["answer"] if first else []
    for i, written in enumerate(b.parameters):
        kind, noun = kind_and_noun(written)
        _, read, handed = READERS[kind]
        body += read.format(v=f"parameter{i + 1}", i=i, noun=noun).split("\n")
        arguments.append(handed.format(v=f"parameter{i + 1}"))
    for i, (kind, default) in enumerate(b.optional, len(b.parameters)):
        body += optional_reading(kind, default, i)
        arguments.append(f"parameter{i + 1}")
    if b.reads_more:
        arguments.append("parms")
    body.append(f"return work::{name}({', '.join(arguments)});")
    handed = f"{first.split()[0]} answer" if first else ""
    opening = (f"return {finisher.format(name=c_literal(name), characters=b.result_characters)}, "
               f"[&]({handed}) -> {returned} {{")
    parms = " parms" if b.count_message is not None or b.read_kinds or b.reads_more else ""
    call = " functionId, const HostExprEnv* env" if b.handed_call else ", const HostExprEnv*"
    if hands_on(b, plugin_side):
        return handing_on(name, opening, body)
    return ([f"int16_t {name}(int16_t{call}, const HostDataVect*{parms}, HostData* result) {{",
             f"    {opening}"] + [f"        {line}" for line in body] + ["    });", "}", ""])


def boundaries(boundary_list, plugin_side: bool = False) -> str:
    lines = [BOUNDARY_NOTE]
    for b in boundary_list:
        lines += boundary_wrapper(b, plugin_side)
    return "\n".join(lines)


def agent_body_table(calls) -> str:
    rows = [NOTE] + [f"{{agentlink::k{c.message}, &{c.symbol}}}," for c in calls if not c.is_quit]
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
    functions, outdir, what = sys.argv[1], Path(sys.argv[2]), sys.argv[3]
    table = read_table(Path(functions))
    calls = table.calls
    if what == "bodies":
        declarations, not_built = bodies(calls)
        write_if_changed(outdir / "media" / "bodies" / "body_declarations.inc", declarations)
        write_if_changed(outdir / "media" / "bodies" / "not_built_bodies.inc", not_built)
        on_boundary = boundary_rows(table, calls)
        write_if_changed(outdir / "media" / "bodies" / "boundary_declarations.inc",
                         boundary_declarations(on_boundary))
        write_if_changed(outdir / "media" / "bodies" / "boundaries.inc", boundaries(on_boundary))
    elif what.endswith("-handlers") and (library := what.removesuffix("-handlers")) in HANDLER_LIBRARIES:
        on_boundary = handler_rows(table, library)
        folder = outdir / HANDLER_LIBRARIES[library]
        write_if_changed(folder / "handler_work_declarations.inc", boundary_declarations(on_boundary, True))
        write_if_changed(folder / "handler_boundaries.inc", boundaries(on_boundary, True))
    elif what == "agent":
        write_if_changed(outdir / "agent" / "agent_body_table.inc", agent_body_table(calls))
    elif what == "pending":
        write_if_changed(outdir / "agent" / "pending_bodies.inc", pending_bodies(calls))
    else:
        raise ValueError(f"unknown output {what!r}")
    return 0


if __name__ == "__main__":
    run(main)
