"""Reads the host API catalogue (host/api/catalogue.txt) into plain records.

Every generator that needs the host API's operations (the C header of the host library, the agent link's
messages, the agent's proxy) starts from these records, so the operation list exists exactly once.
"""
from __future__ import annotations

import dataclasses
import re
from pathlib import Path

from tables import TableError, read_rows

DIRECTIONS = ("in", "out", "inout")


@dataclasses.dataclass
class Param:
    name: str
    ctype: str  # the C type as declared, without direction or array marks
    direction: str  # "" for plain values and objects read by the host, else in/out/inout
    length: str | None  # for arrays: the parameter giving the length, or "zero" for terminated texts

    @property
    def is_object(self) -> bool:
        return re.search(r"\bHost[A-Z]\w*\s*\*$", self.ctype) is not None

    @property
    def object_class(self) -> str | None:
        m = re.search(r"\bHost([A-Z]\w*)\s*\*$", self.ctype)
        return m.group(1) if m else None


@dataclasses.dataclass
class Wire:
    """How the operation's agent-link message differs from what its prototype gives (the `|` clauses)."""

    request: list[str] | None = None  # argument order by name; "placeholder" is an unread handle
    echo: list[str] = dataclasses.field(default_factory=list)
    packed: dict[str, list[str]] = dataclasses.field(default_factory=dict)  # "request"/"reply" -> 3 names
    min_version: int | None = None
    local: bool = False
    proxy: str | None = None
    oneway: bool = False


@dataclasses.dataclass
class Operation:
    msg_id: int
    return_type: str
    name: str  # FM_<Class>_<Operation>, or HostApi_<...> for the link's own messages
    params: list[Param]
    has_record: bool
    is_link: bool
    wire: Wire = dataclasses.field(default_factory=Wire)

    @property
    def host_class(self) -> str:
        return self.name.split("_")[1] if self.name.startswith("FM_") else ""

    @property
    def operation(self) -> str:
        return self.name.split("_", 2)[2] if self.name.startswith("FM_") else self.name

    @property
    def message_name(self) -> str:
        return "HostApi_" + self.name[3:] if self.name.startswith("FM_") else self.name


_LINE = re.compile(r"^(\d+)\s+((?:(?:norecord|link)\s+)*)(.+?)\s*\b(\w+)\(([^()]*)\)\s*(?:\|(.*))?$")
_PARAM = re.compile(r"^(?:(in|out|inout)\s+)?(.+?)\s*\b(\w+)(?:\[(\w+)\])?$")


def _parse_param(text: str) -> Param:
    m = _PARAM.match(text.strip())
    if not m:
        raise ValueError(f"cannot read parameter: {text!r}")
    direction, ctype, name, length = m.groups()
    return Param(name=name, ctype=ctype.strip(), direction=direction or "", length=length)


def _parse_wire(text: str | None, params: list[Param]) -> Wire:
    wire = Wire()
    names = {p.name for p in params}
    for clause in (text or "").split("|"):
        words = clause.split()
        if not words:
            continue
        key, args = words[0], words[1:]
        if key == "request":
            unknown = [a for a in args if a not in names and a != "placeholder"]
            if unknown:
                raise ValueError(f"request names unknown parameters {unknown}")
            wire.request = args
        elif key == "echo":
            wire.echo += args
        elif key == "packed" and len(args) == 4 and args[0] in ("request", "reply"):
            wire.packed[args[0]] = args[1:]
        elif key == "minversion" and len(args) == 1:
            wire.min_version = int(args[0])
        elif key == "local" and not args:
            wire.local = True
        elif key == "proxy" and len(args) == 1:
            wire.proxy = args[0]
        elif key == "oneway" and not args:
            wire.oneway = True
        else:
            raise ValueError(f"cannot read clause: {clause.strip()!r}")
    return wire


def read_catalogue(path: Path) -> list[Operation]:
    ops: list[Operation] = []
    for row in read_rows(path):
        m = _LINE.match(row.text.strip())
        if not m:
            row.fail(f"cannot read operation: {row.text.strip()!r}")
        msg_id, marks, ret, name, params, clauses = m.groups()
        marks = marks.split()
        plist = [_parse_param(p) for p in params.split(",")] if params.strip() else []
        try:
            wire = _parse_wire(clauses, plist)
        except ValueError as error:
            row.fail(str(error))
        ops.append(
            Operation(int(msg_id), ret.strip(), name, plist, "norecord" not in marks, "link" in marks, wire)
        )
    ids = [op.msg_id for op in ops]
    if ids != list(range(14000, 14000 + len(ops))):
        raise TableError(f"{path}: message ids must run from 14000 without gaps")
    return ops
