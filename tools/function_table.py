"""Reads the function table (core/functions.txt) and the further strings (core/strings.txt).

The registration code of the plug-in, the bundle's strings table, the agent link's messages, the bodies'
declarations and the body tables are all generated from the function table's records, so a function's
name, prototype, counts, texts, message and body are each written down once, in its record.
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
PARAMETER_KINDS = ("text", "number", "integer", "boolean", "host-boolean", "sound", "movie", "time", "signed-time",
                   "image", "image-type", "data")
# The kinds whose failure names the parameter by a noun the row may give ("<kind> as <noun>"), else by the
# kind itself.
NAMED_KINDS = ("movie",)
# The kinds a parameter the caller may leave out can have, with the form of its default ("kind = default"):
# a C++ string literal, a number, a whole number, a truth value.
OPTIONAL_DEFAULTS = {"text": r'"([^"\\]|\\.)*"', "number": r"-?[0-9]+(\.[0-9]+)?", "integer": r"-?[0-9]+",
                     "boolean": r"true|false", "host-boolean": r"true|false"}
OPTIONAL = "optional"  # "optional <kind>": a parameter the caller may leave out, handed on as std::optional
# The kinds an "optional" parameter can have: those with a default, and these.
OPTIONAL_KINDS = (*OPTIONAL_DEFAULTS, "time", "signed-time", "data")
MORE = "more"  # last in a parameter list: the body reads the further parameters itself
CALL = "call"  # first in a parameter list: the body is handed the function's id and environment
# The libraries that hold the plug-in's own handlers behind the boundary ("handler in"), with the folder of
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
    parameters: list[str]  # the kinds read, from parameter 1 on (a named kind as written: "movie as sound")
    reads_more: bool  # the body is handed the parameters after these to read itself
    count_message: str | None  # the record's message for a count out of range; None: not checked
    handed_call: bool = False  # the body is handed the function's id (a step's, 500 more) and environment
    # The parameters after `parameters` that the caller may leave out: each kind and its default (None: the
    # body is handed std::optional, empty when the call leaves it out).
    optional: list[tuple[str, str | None]] = dataclasses.field(default_factory=list)

    @property
    def read_kinds(self) -> list[str]:
        """The kinds of every parameter the wrapper reads, the optional ones last."""
        return self.parameters + [kind for kind, _ in self.optional]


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


@dataclasses.dataclass
class Table:
    functions: list[Function]
    steps: list[Step]
    descriptions: dict[int, str]
    boundaries: list[Boundary] = dataclasses.field(default_factory=list)
    # The library (HANDLER_LIBRARIES) of each plug-in function whose handler is behind the boundary.
    handler_libraries: dict[str, str] = dataclasses.field(default_factory=dict)
    # The agent calls in the order of their ids: the functions' messages and those of [messages].
    calls: list[AgentCall] = dataclasses.field(default_factory=list)
    # The functions whose plug-in handler the Windows tree builds.
    windows_built: set[str] = dataclasses.field(default_factory=set)

    def boundary(self, name: str) -> Boundary | None:
        return next((b for b in self.boundaries if b.function.name == name), None)

    def function(self, name: str) -> Function | None:
        return next((f for f in self.functions if f.name == name), None)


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


def _optional(row: Row, written: str) -> tuple[str, str | None]:
    """A parameter the caller may leave out: "kind = default", or "optional kind" (no default: None)."""
    words = written.split()
    if words[0] == OPTIONAL:
        if len(words) != 2 or words[1] not in OPTIONAL_KINDS:
            row.fail(f"bad parameter {written!r}: optional {', '.join(OPTIONAL_KINDS)}")
        return words[1], None
    kind, _, default = (w.strip() for w in written.partition("="))
    if kind not in OPTIONAL_DEFAULTS or not re.fullmatch(OPTIONAL_DEFAULTS[kind], default):
        row.fail(f"bad parameter {written!r} among the optional ones: {', '.join(OPTIONAL_DEFAULTS)} with a "
                 "default of its kind, or \"optional\" and the kind")
    return kind, default


def _named_kind(written: str) -> bool:
    """Whether the parameter is written "<kind> as <noun>", a kind of NAMED_KINDS with its noun."""
    words = written.split()
    return len(words) == 3 and words[0] in NAMED_KINDS and words[1] == "as" and words[2].isalpha()


def kind_and_noun(written: str) -> tuple[str, str]:
    """The kind of a parameter as its row writes it, and the noun its failure names it by."""
    words = written.split()
    return words[0], words[-1]


def _boundary(row: Row, function: Function) -> Boundary:
    _, answer, parameters, count_message = _cells(row, 4)
    name = function.name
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
    first_optional = next((i for i, k in enumerate(kinds) if "=" in k or k.split()[:1] == [OPTIONAL]), len(kinds))
    optional = [_optional(row, k) for k in kinds[first_optional:]]
    kinds = kinds[:first_optional]
    for kind in kinds:
        if kind not in PARAMETER_KINDS and not _named_kind(kind):
            row.fail(f"bad parameter kind {kind!r}")
    if len(kinds) > function.min_args:
        row.fail(f"{name} reads {len(kinds)} parameters but may be called with {function.min_args}")
    if optional and (len(kinds) < function.min_args
                     or function.max_args != -1 and len(kinds) + len(optional) > function.max_args):
        row.fail(f"{name}: its optional parameters follow the {function.min_args} it is always called with, "
                 f"within its {function.max_args}")
    if not count_message:
        row.fail("the count's message is missing ('-': the count is not checked)")
    return Boundary(function, answer_words[0], characters, kinds, reads_more,
                    None if count_message == "-" else count_message, handed_call, optional)


def _handler_library(row: Row, boundary: Boundary | None) -> str:
    """A plug-in function on the boundary names the library of its handler, and only those do; a function
    the agent runs too may name the library of the plug-in's side of it (which answers the inputs it reads
    itself and hands the others on)."""
    _, library = _cells(row, 2)
    if boundary is None or boundary.function.kind == "agent":
        row.fail("only a function the plug-in runs behind the boundary names the library of its handler")
    if library not in HANDLER_LIBRARIES:
        row.fail(f"bad library {library!r}: {', '.join(HANDLER_LIBRARIES)}")
    return library


def _message(row: Row, function: Function) -> AgentCall:
    _, msg_id, body = _cells(row, 3)
    if not msg_id.isdigit() or body not in BODIES:
        row.fail("expected 'message | id | handler, body or -'")
    if body == "handler" and not function.has_handler:
        row.fail(f"{function.name} has no handler in the plug-in")
    forwarded = function.kind != "plugin"
    return AgentCall(int(msg_id), "AgentCall_" + function.name.removeprefix("Vell_"), function.name, body,
                     function.fid if forwarded else -1)


def _unsent_message(row: Row, functions: dict[str, Function]) -> AgentCall:
    msg_id, message, function, body = _cells(row, 4)
    if not re.fullmatch(r"AgentCall_[A-Za-z]+", message) or not msg_id.isdigit() or body not in BODIES:
        row.fail("expected 'id | AgentCall_<name> | function | handler, body or -'")
    if function in functions:
        row.fail(f"{function} is registered: its message belongs in its record")
    if function != "quit" and not re.fullmatch(r"Vell_[A-Za-z]+", function):
        row.fail(f"bad function name {function!r}")
    if body == "handler":
        row.fail(f"{function} has no handler in the plug-in")
    return AgentCall(int(msg_id), message, function, body, -1)


# The further facts of a record, in the order they are written.
FACTS = {
    "functions": ("message", "boundary", "handler in", "windows", "description"),
    "steps": ("description",),
}


def _records(rows: list[Row]) -> list[tuple[Row, dict[str, Row]]]:
    """The rows of the sections whose rows are records, each with its further facts (the indented rows
    below it) by key; the rows of other sections with none."""
    records: list[tuple[Row, dict[str, Row]]] = []
    for row in rows:
        if not row.text[:1].isspace():
            records.append((row, {}))
            continue
        if not records or records[-1][0].section != row.section or row.section not in FACTS:
            row.fail("an indented row belongs to the record above it")
        key = row.cells()[0]
        facts = records[-1][1]
        if key not in FACTS[row.section]:
            row.fail(f"unknown fact {key!r}: {', '.join(FACTS[row.section])}")
        if key in facts:
            row.fail(f"a second {key!r}")
        if FACTS[row.section].index(key) < max((FACTS[row.section].index(k) for k in facts), default=-1):
            row.fail(f"{key!r} out of order: {', '.join(FACTS[row.section])}")
        facts[key] = row
    return records


def _describe(descriptions: dict[int, str], string_id: int, facts: dict[str, Row]) -> None:
    if "description" in facts:
        descriptions[string_id] = _cells(facts["description"], 2)[1]


def read_table(path: Path) -> Table:
    records = _records(read_rows(path, sections=("functions", "messages", "steps")))
    table = Table([], [], {})
    for row, facts in (r for r in records if r[0].section == "functions"):
        function = _function(row)
        table.functions.append(function)
        _describe(table.descriptions, 2000 + function.fid, facts)
        if "message" in facts:
            table.calls.append(_message(facts["message"], function))
        boundary = _boundary(facts["boundary"], function) if "boundary" in facts else None
        if boundary:
            table.boundaries.append(boundary)
        if "handler in" in facts:
            table.handler_libraries[function.name] = _handler_library(facts["handler in"], boundary)
        elif boundary and function.kind == "plugin":
            row.fail(f"{function.name} runs in the plug-in behind the boundary: its record names the library "
                     "of its handler ('handler in')")
        if "windows" in facts:
            if _cells(facts["windows"], 2)[1] != "built" or not function.has_handler:
                facts["windows"].fail("only a function with a handler of the plug-in is 'windows | built'")
            table.windows_built.add(function.name)
    by_name = {f.name: f for f in table.functions}
    if len(by_name) != len(table.functions):
        raise TableError(f"{path}: a function has more than one record")
    table.calls += [_unsent_message(r, by_name) for r, _ in records if r.section == "messages"]
    table.calls.sort(key=lambda c: c.msg_id)
    _check_calls(path, table)
    for row, facts in (r for r in records if r[0].section == "steps"):
        step = _step(row)
        table.steps.append(step)
        _describe(table.descriptions, 3000 + step.function_id, facts)
    return table


def _check_calls(path: Path, table: Table) -> None:
    """Every function that runs in the agent has a message; the ids are each used once, the quit message's
    the first."""
    ids = [c.msg_id for c in table.calls]
    first = table.calls[0] if table.calls else None
    if len(set(ids)) != len(ids) or not first or not first.is_quit or first.message != "AgentCall_Quit":
        raise TableError(f"{path}: the message ids must be each used once, AgentCall_Quit's the first")
    sent = {c.function for c in table.calls}
    for f in table.functions:
        if f.kind != "plugin" and f.name not in sent:
            raise TableError(f"{path}: {f.name} runs in the agent and needs a message")


def read_strings(path: Path) -> dict[int, str]:
    return {int(r.cells(2)[0]): r.cells(2)[1] for r in read_rows(path)}


def agent_call_of(calls: list[AgentCall], function: str) -> AgentCall:
    return next(c for c in calls if c.function == function)


def not_implemented_body(function: str) -> list[str]:
    """The lines of a body that records "Feature is not implemented yet." under the function's name."""
    return [
        f"int16_t {function}(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {{",
        f'    return RecordNotImplemented("{function}");',
        "}",
    ]
