"""Reads the registration table (core/functions.txt), the further strings (core/strings.txt) and the
agent-call table (agentlink/agent_calls.txt).

The registration code of the plug-in, the bundle's strings table, the agent link's messages, the bodies'
declarations and the body tables are all generated from these records, so a function's name, prototype,
counts, texts, message and body are each written down once.
"""
from __future__ import annotations

import dataclasses
import re
from pathlib import Path

from tables import Row, TableError, read_rows

KINDS = ("plugin", "agent", "both")
ERROR_STYLES = ("none", "result", "record")
BODIES = ("handler", "body", "-")
# What a body on the error boundary answers, by the function's errors column (a "result" function answers
# its failures in place of its answer, so it answers no outcome), and the parameter kinds its wrapper
# reads for it.
ANSWERS = {"record": ("container", "text", "any", "outcome", "recorded-text"), "result": ("container", "text", "any", "done")}
PARAMETER_KINDS = ("text", "number", "integer", "sound", "time", "signed-time", "image")
MORE = "more"  # last in a parameter list: the body reads the further parameters itself
CALL = "call"  # first in a parameter list: the body is handed the function's id and environment
# The libraries that hold the plug-in's own handlers behind the boundary ([handlers]), with the folder of
# each, under which its generated handlers lie too.
HANDLER_LIBRARIES = {"core": "core", "files": "files", "media": "media/bodies"}
# What finishes errors in each style, which a body behind the boundary leaves to its wrapper: the
# last-error record and its writers, the result text and its error form. A body may name neither its own
# style's finishers nor the other style's.
RECORD_FINISHERS = ("KVSError", "BeginErrorContext", "GetLastErrorRecord", "RecordFailure", "RecordNotImplemented",
                    "RecordMemoryFull", "FormatLastError")
RESULT_FINISHERS = ("SetErrorResult", "CheckOrReport", "ReturnResultText", "SetResultText", "AppendResultText",
                    "SetResultUnicode", "AppendResultUnicode", "FinishWithResultText", "DiscardResultText")


@dataclasses.dataclass
class Function:
    fid: int
    name: str
    prototype: str
    min_args: int
    max_args: int
    flags: int
    kind: str  # "plugin", "agent", "both"
    errors: str  # "none", "result", "record"

    @property
    def localized(self) -> bool:
        return self.fid <= 28

    @property
    def has_handler(self) -> bool:
        """Whether the plug-in has a handler of its own (vell::handlers::<name>)."""
        return self.kind != "agent"


@dataclasses.dataclass
class Boundary:
    """How the generated wrapper calls a body and finishes its errors."""
    function: Function
    answer: str  # "container", "text", "any", "outcome"
    result_characters: int  # outcome: how many characters of the record's text the result keeps
    parameters: list[str]  # the kinds read, from parameter 1 on
    reads_more: bool  # the body is handed the parameters after these to read itself
    count_message: str | None  # the record's message for a count out of range; None: not checked
    handed_call: bool = False  # the body is handed the function's id (a step's, 500 more) and environment


@dataclasses.dataclass
class StepParam:
    kind: str  # "calc" or "list"
    label: str
    data_type: str | None = None  # calc: "text", "container" or None
    default: str | None = None  # list
    label_first: bool = True  # list: Label before Default
    indent: int = 0  # list: blanks before each value line
    values: list[tuple[str, str]] = dataclasses.field(default_factory=list)


@dataclasses.dataclass
class Step:
    step_id: int
    name: str
    params: list[StepParam]

    @property
    def function_id(self) -> int:
        return self.step_id - 500

    def definition(self) -> str:
        lines = ["<PluginStep>", '<Parameter Type="target" Label="Result" ShowInLine="true"/>']
        for position, p in enumerate(self.params, 1):
            if p.kind == "calc":
                dt = f' DataType="{p.data_type}"' if p.data_type else ""
                lines.append(f'<Parameter Type="calc"{dt} ShowInline="true" Label="{p.label}" ID="{position}"/>')
                continue
            label = f' Label="{p.label}"'
            default = f' Default="{p.default}"' if p.default is not None else ""
            attrs = label + default if p.label_first else default + label
            lines.append(f'<Parameter Type="list" ShowInline="true"{attrs} ID="{position}">')
            lines += [f'{" " * p.indent}<value id="{vid}">{text}</value>' for vid, text in p.values]
            lines.append("</Parameter>")
        lines.append("</PluginStep>")
        return "\n".join(lines)


@dataclasses.dataclass
class Table:
    functions: list[Function]
    steps: list[Step]
    descriptions: dict[int, str]
    boundaries: list[Boundary] = dataclasses.field(default_factory=list)
    # The library (HANDLER_LIBRARIES) of each plug-in function whose handler is behind the boundary.
    handler_libraries: dict[str, str] = dataclasses.field(default_factory=dict)

    def boundary(self, name: str) -> Boundary | None:
        return next((b for b in self.boundaries if b.function.name == name), None)

    def function(self, name: str) -> Function | None:
        return next((f for f in self.functions if f.name == name), None)


@dataclasses.dataclass
class AgentCall:
    msg_id: int
    message: str  # AgentCall_<short>
    function: str  # the body's function, Vell_<...>, or "quit"
    body: str  # "handler", "body" or "-"
    function_id: int  # the registered id it is forwarded with; -1 when no plug-in handler sends it

    @property
    def short(self) -> str:
        return self.message[len("AgentCall_"):]

    @property
    def is_quit(self) -> bool:
        return self.function == "quit"

    @property
    def symbol(self) -> str:
        """The body the agent (and the in-process plug-in) runs."""
        return f"handlers::{self.function}" if self.body == "handler" else f"bodies::{self.function}"


def _cells(row: Row, count: int) -> list[str]:
    return [c.replace("␠", " ") for c in row.cells(count)]


def _function(row: Row) -> Function:
    fid, name, proto, lo, hi, flags, kind, errors = _cells(row, 8)
    if kind not in KINDS or errors not in ERROR_STYLES:
        row.fail(f"bad body {kind!r} or error style {errors!r}")
    return Function(int(fid), name, name if proto == "=" else proto, int(lo), int(hi), int(flags, 16), kind,
                    errors)


def _step_param(text: str) -> StepParam:
    words = text.split()
    if words[0] == "calc":
        return StepParam("calc", " ".join(words[2:]), data_type=None if words[1] == "-" else words[1])
    if words[0] != "list":
        raise ValueError(f"bad step parameter: {text!r}")
    label_words, options = [], {}
    rest = text[len("list"):].strip()
    head, _, values = rest.partition(" values=")
    for w in head.split():
        if "=" in w:
            k, v = w.split("=", 1)
            options[k] = v
        else:
            label_words.append(w)
    pairs = [tuple(v.split(":", 1)) for v in values.split(",")]
    return StepParam("list", " ".join(label_words), default=None if options["default"] == "-" else options["default"],
                     label_first=options["order"] == "label-first", indent=int(options["indent"]), values=pairs)


def _step(row: Row) -> Step:
    step_id, name, params = _cells(row, 3)
    try:
        return Step(int(step_id), name, [_step_param(p) for p in params.split(" ; ")] if params else [])
    except (ValueError, KeyError) as error:
        row.fail(str(error))


def _boundary(row: Row, functions: dict[str, Function]) -> Boundary:
    name, answer, parameters, count_message = _cells(row, 4)
    function = functions.get(name)
    if function is None:
        row.fail(f"{name} is no registered function")
    if function.errors not in ANSWERS:
        # The wrapper finishes failures as the errors column says; a function that reports none has no
        # failure to finish.
        row.fail(f"{name} reports its errors as {function.errors!r}; the boundary finishes 'record' and "
                 "'result' rows")
    answers = ANSWERS[function.errors]
    answer_words = answer.split()
    characters = 0
    if answer_words[:1] == ["outcome"] and len(answer_words) == 2 and answer_words[1].isdigit():
        characters = int(answer_words[1])
    elif len(answer_words) != 1 or answer_words[0] not in answers or answer_words[0] == "outcome":
        row.fail(f"bad answer {answer!r} for a {function.errors!r} row: "
                 + ", ".join(a if a != "outcome" else "outcome <characters>" for a in answers))
    if answer_words[0] not in answers:
        row.fail(f"bad answer {answer!r} for a {function.errors!r} row")
    kinds = [] if parameters == "-" else [k.strip() for k in parameters.split(";")]
    handed_call = bool(kinds) and kinds[0] == CALL
    if handed_call:
        if function.kind != "plugin":
            row.fail(f"{name}: only the plug-in's own handler is handed the call")
        kinds.pop(0)
    reads_more = bool(kinds) and kinds[-1] == MORE
    if reads_more:
        kinds.pop()
    for kind in kinds:
        if kind not in PARAMETER_KINDS:
            row.fail(f"bad parameter kind {kind!r}")
    if len(kinds) > function.min_args:
        row.fail(f"{name} reads {len(kinds)} parameters but may be called with {function.min_args}")
    if not count_message:
        row.fail("the count's message is missing ('-': the count is not checked)")
    return Boundary(function, answer_words[0], characters, kinds, reads_more,
                    None if count_message == "-" else count_message, handed_call)


def _handler_libraries(rows: list[Row], boundaries: list[Boundary]) -> dict[str, str]:
    """Each plug-in function on the boundary names the library of its handler, and only those do; a function
    the agent runs too may name the library of the plug-in's side of it (which answers the inputs it reads
    itself and hands the others on)."""
    on_boundary = {b.function.name for b in boundaries if b.function.kind == "plugin"}
    both = {b.function.name for b in boundaries if b.function.kind == "both"}
    libraries = {}
    for row in rows:
        name, library = _cells(row, 2)
        if name not in on_boundary | both:
            row.fail(f"{name} has no [boundary] row of a function the plug-in runs")
        if library not in HANDLER_LIBRARIES or name in libraries:
            row.fail(f"bad or second library {library!r}: {', '.join(HANDLER_LIBRARIES)}")
        libraries[name] = library
    if missing := sorted(on_boundary - libraries.keys()):
        raise TableError(f"[handlers]: no library for {', '.join(missing)}")
    return libraries


def read_table(path: Path) -> Table:
    rows = read_rows(path, sections=("functions", "boundary", "handlers", "steps", "descriptions"))
    functions = [_function(r) for r in rows if r.section == "functions"]
    by_name = {f.name: f for f in functions}
    boundaries = [_boundary(r, by_name) for r in rows if r.section == "boundary"]
    if len({b.function.name for b in boundaries}) != len(boundaries):
        raise TableError(f"{path}: a function has more than one [boundary] row")
    steps = [_step(r) for r in rows if r.section == "steps"]
    descriptions = {int(r.cells(2)[0]): r.cells(2)[1] for r in rows if r.section == "descriptions"}
    libraries = _handler_libraries([r for r in rows if r.section == "handlers"], boundaries)
    return Table(functions, steps, descriptions, boundaries, libraries)


def read_strings(path: Path) -> dict[int, str]:
    return {int(r.cells(2)[0]): r.cells(2)[1] for r in read_rows(path)}


def read_agent_calls(path: Path, table: Table) -> list[AgentCall]:
    """The agent calls, checked against the registration table: every function that runs in the agent
    has exactly one message, and a "handler" body is a handler the plug-in has."""
    calls = []
    for row in read_rows(path):
        msg_id, message, function, body = row.cells(4)
        if not re.fullmatch(r"AgentCall_[A-Za-z]+", message) or not msg_id.isdigit() or body not in BODIES:
            row.fail("expected 'id | AgentCall_<name> | function | handler, body or -'")
        registered = table.function(function)
        if body == "handler" and (registered is None or not registered.has_handler):
            row.fail(f"{function} has no handler in the plug-in")
        if function != "quit" and not re.fullmatch(r"Vell_[A-Za-z]+", function):
            row.fail(f"bad function name {function!r}")
        forwarded = registered is not None and registered.kind != "plugin"
        calls.append(AgentCall(int(msg_id), message, function, body, registered.fid if forwarded else -1))
    ids = [c.msg_id for c in calls]
    if not calls or ids != sorted(set(ids)) or not calls[0].is_quit or calls[0].message != "AgentCall_Quit":
        raise TableError(f"{path}: ids must rise, starting with AgentCall_Quit")
    for f in table.functions:
        if f.kind == "plugin":
            continue
        sent = [c for c in calls if c.function == f.name]
        if len(sent) != 1:
            raise TableError(f"{path}: {f.name} runs in the agent and needs exactly one message")
    return calls


def agent_call_of(calls: list[AgentCall], function: str) -> AgentCall:
    return next(c for c in calls if c.function == function)


def not_implemented_body(function: str) -> list[str]:
    """The lines of a body that records "Feature is not implemented yet." under the function's name."""
    return [
        f"int16_t {function}(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {{",
        f'    return RecordNotImplemented("{function}");',
        "}",
    ]
