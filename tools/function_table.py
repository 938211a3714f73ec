"""Reads the registration table (core/functions.txt) and the further strings (core/strings.txt).

The registration code of the plug-in and the bundle's strings table are both generated from these
records, so a function's name, prototype, counts and texts are written down once.
"""
from __future__ import annotations

import dataclasses
from pathlib import Path


@dataclasses.dataclass
class Function:
    fid: int
    name: str
    prototype: str
    min_args: int
    max_args: int
    flags: int
    body: str  # "plugin", "agent", "both"
    message: int | None  # agent message id for agent and both
    errors: str  # "none", "result", "record"

    @property
    def localized(self) -> bool:
        return self.fid <= 28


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


def _sections(path: Path) -> dict[str, list[str]]:
    sections: dict[str, list[str]] = {}
    current = None
    for raw in path.read_text(encoding="utf-8").splitlines():
        line = raw.rstrip("\n")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        if line.startswith("[") and line.endswith("]"):
            current = line[1:-1]
            sections[current] = []
        elif current is None:
            raise ValueError(f"{path}: row outside a section: {line!r}")
        else:
            sections[current].append(line)
    return sections


def _cells(row: str) -> list[str]:
    return [c.strip().replace("␠", " ") for c in row.split(" | ")]


def _function(row: str) -> Function:
    fid, name, proto, lo, hi, flags, body, errors = _cells(row)
    kind, _, message = body.partition(":")
    if kind not in ("plugin", "agent", "both") or errors not in ("none", "result", "record"):
        raise ValueError(f"bad function row: {row!r}")
    return Function(int(fid), name, name if proto == "=" else proto, int(lo), int(hi), int(flags, 16), kind,
                    int(message) if message else None, errors)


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


def _step(row: str) -> Step:
    cells = _cells(row + " ")
    step_id, name = int(cells[0]), cells[1]
    params = [_step_param(p) for p in cells[2].split(" ; ")] if len(cells) > 2 and cells[2] else []
    return Step(step_id, name, params)


def read_table(path: Path) -> Table:
    s = _sections(path)
    descriptions = {}
    for row in s["descriptions"]:
        sid, text = row.split(" | ", 1)
        descriptions[int(sid)] = text
    return Table([_function(r) for r in s["functions"]], [_step(r) for r in s["steps"]], descriptions)


def read_strings(path: Path) -> dict[int, str]:
    out = {}
    for raw in path.read_text(encoding="utf-8").splitlines():
        if raw.strip() and not raw.lstrip().startswith("#"):
            sid, text = raw.split(" | ", 1)
            out[int(sid)] = text
    return out
