"""Reads the host API catalogue (host/api/catalogue.txt) into plain records.

Every generator that needs the host API's operations (the C header of the host library, and later the
agent link's messages) starts from these records, so the operation list exists exactly once.
"""
from __future__ import annotations

import dataclasses
import re
from pathlib import Path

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
class Operation:
    msg_id: int
    return_type: str
    name: str  # FM_<Class>_<Operation>, or HostApi_<...> for the link's own messages
    params: list[Param]
    has_record: bool
    is_link: bool

    @property
    def host_class(self) -> str:
        return self.name.split("_")[1] if self.name.startswith("FM_") else ""

    @property
    def operation(self) -> str:
        return self.name.split("_", 2)[2] if self.name.startswith("FM_") else self.name

    @property
    def message_name(self) -> str:
        return "HostApi_" + self.name[3:] if self.name.startswith("FM_") else self.name


_LINE = re.compile(r"^(\d+)\s+((?:(?:norecord|link)\s+)*)(.+?)\s*\b(\w+)\((.*)\)\s*$")
_PARAM = re.compile(r"^(?:(in|out|inout)\s+)?(.+?)\s*\b(\w+)(?:\[(\w+)\])?$")


def _parse_param(text: str) -> Param:
    m = _PARAM.match(text.strip())
    if not m:
        raise ValueError(f"cannot read parameter: {text!r}")
    direction, ctype, name, length = m.groups()
    return Param(name=name, ctype=ctype.strip(), direction=direction or "", length=length)


def read_catalogue(path: Path) -> list[Operation]:
    ops: list[Operation] = []
    for number, raw in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        m = _LINE.match(line)
        if not m:
            raise ValueError(f"{path}:{number}: cannot read operation: {line!r}")
        msg_id, marks, ret, name, params = m.groups()
        marks = marks.split()
        plist = [_parse_param(p) for p in params.split(",")] if params.strip() else []
        ops.append(Operation(int(msg_id), ret.strip(), name, plist, "norecord" not in marks, "link" in marks))
    ids = [op.msg_id for op in ops]
    if ids != list(range(14000, 14000 + len(ops))):
        raise ValueError(f"{path}: message ids must run from 14000 without gaps")
    return ops
