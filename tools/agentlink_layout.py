"""Lays out the agent link's host-API messages from the host API catalogue.

Each operation's request carries its arguments and its reply its answers, in slots of fixed width on
4-byte boundaries (handles 12 bytes, 8-bit, 16-bit and 32-bit values 4, 64-bit values 8, a block's count
4), after the 24-byte header and the NDR record; complex messages put a descriptor count and their
descriptors (16 bytes out of line, 12 for a port) between the header and the NDR record. Replies start
with RetCode (simple) or the block's descriptor (complex) and end with the host's error record.
"""
from __future__ import annotations

import dataclasses
import re

from hostapi_catalogue import Operation, Param

KINDS = {
    "BinaryData": "kKindBinaryData",
    "Data": "kKindData",
    "DataVect": "kKindDataVect",
    "DateTime": "kKindDateTime",
    "ExprEnv": "kKindExprEnv",
    "QuadChar": "kKindQuadChar",
    "CharacterStyle": "kKindCharacterStyle",
    "Color": "kKindColor",
    "FixPt": "kKindFixPt",
    "Text": "kKindText",
    "Locale": "kKindLocale",
}

# C type -> (slot kind, bytes of the value). Every slot is 4 bytes but the 64-bit ones.
SCALARS = {
    "bool": ("b32", 4),
    "char": ("i8", 1),
    "int8_t": ("i8", 1),
    "uint8_t": ("i8", 1),
    "int16_t": ("i16", 2),
    "uint16_t": ("i16", 2),
    "int32_t": ("i32", 4),
    "uint32_t": ("i32", 4),
    "int64_t": ("i64", 8),
    "uint64_t": ("i64", 8),
    "double": ("f64", 8),
    "ExternalFunctionHandler": ("i64", 8),
    "Point": ("point", 4),
}
SLOT_BYTES = {"b32": 4, "i8": 4, "i16": 4, "i32": 4, "point": 4, "count": 4, "i64": 8, "f64": 8, "handle": 12}
ELEMENT_BYTES = {"char": 1, "void": 1, "uint8_t": 1, "uint16_t": 2, "uint32_t": 4}

OOL_DESCRIPTOR_BYTES = 16
PORT_DESCRIPTOR_BYTES = 12


def align4(n: int) -> int:
    return (n + 3) & ~3


def object_class(ctype: str) -> str | None:
    m = re.search(r"\bHost([A-Z]\w*)\s*\*$", ctype)
    return m.group(1) if m and m.group(1) in KINDS else None


def pointee(ctype: str) -> str:
    """The value type behind an out parameter's or an array's pointer: 'const uint16_t*' -> 'uint16_t'."""
    return re.sub(r"\bconst\b", "", ctype).replace("*", "").strip()


@dataclasses.dataclass
class Field:
    name: str  # the struct member
    slot: str  # head, dcount, ool, port, ndr, retcode, record, handle, placeholder, count, or a SCALARS slot
    offset: int
    size: int  # bytes of the member
    wire_type: str  # the member's C type
    api_type: str = ""  # the C type of the value at the API (bool for b32, the class pointer for handles)
    param: Param | None = None
    host_class: str | None = None
    element: int = 1  # count and ool: bytes per element


@dataclasses.dataclass
class Layout:
    size: int
    complex: bool
    fields: list[Field]

    def get(self, name: str) -> Field:
        for f in self.fields:
            if f.name == name:
                return f
        raise KeyError(name)

    def has(self, name: str) -> bool:
        return any(f.name == name for f in self.fields)

    @property
    def values(self) -> list[Field]:
        """The argument or answer fields, in order (no framing)."""
        return [f for f in self.fields if f.slot not in ("head", "dcount", "ool", "port", "ndr", "retcode", "record")]


class _Builder:
    def __init__(self, packed: list[str] | None):
        self.fields: list[Field] = []
        self.offset = 0
        self.packed = packed or []

    def add(self, field: Field, slot_bytes: int) -> None:
        if field.name in self.packed:
            position = self.packed.index(field.name)
            if position == 0:
                self.offset = align4(self.offset)
                slot_bytes = 2
            else:
                slot_bytes = 4
        else:
            self.offset = align4(self.offset)
        field.offset = self.offset
        self.fields.append(field)
        self.offset += slot_bytes
        if self.packed and field.name == self.packed[-1]:
            self.offset = align4(self.offset)

    def frame(self, name: str, slot: str, offset: int, size: int, wire_type: str, **extra) -> Field:
        field = Field(name, slot, offset, size, wire_type, **extra)
        self.fields.append(field)
        return field


def _value_field(name: str, ctype: str, param: Param | None, packed_first: bool) -> tuple[Field, int]:
    cls = object_class(ctype)
    if cls:
        return Field(name, "handle", 0, 12, "AgentObjectHandle", ctype, param, cls), 12
    base = pointee(ctype) if param is not None and param.direction == "out" else ctype.replace("const", "").strip()
    slot, nbytes = SCALARS[base]
    wire = {"b32": "uint32_t", "i64": "uint64_t" if base == "ExternalFunctionHandler" else base}.get(slot, base)
    if slot == "b32" and packed_first:  # a boolean as the first field of a packed run: 1 byte of 2
        wire, nbytes = "uint8_t", 1
    return Field(name, slot, 0, nbytes, wire, base, param), SLOT_BYTES[slot]


def request_items(op: Operation) -> list[str]:
    if op.wire.request is not None:
        return op.wire.request
    return [p.name for p in op.params if p.direction != "out"]


def request_layout(op: Operation) -> Layout:
    params = {p.name: p for p in op.params}
    items = request_items(op)
    descriptors = [params[n] for n in items if n in params and (params[n].length or params[n].ctype == "port")]
    b = _Builder(op.wire.packed.get("request"))
    b.frame("head", "head", 0, 24, "MessageHeader")
    b.offset = 24
    if descriptors:
        b.frame("descriptorCount", "dcount", 24, 4, "uint32_t")
        b.offset = 28
        for p in descriptors:
            if p.ctype == "port":
                b.frame(p.name, "port", b.offset, PORT_DESCRIPTOR_BYTES, "PortDescriptor", param=p)
                b.offset += PORT_DESCRIPTOR_BYTES
            else:
                b.frame(p.name, "ool", b.offset, OOL_DESCRIPTOR_BYTES, "OolDescriptor", param=p,
                        element=ELEMENT_BYTES[pointee(p.ctype)])
                b.offset += OOL_DESCRIPTOR_BYTES
    if items:
        b.frame("ndr", "ndr", b.offset, 8, "NdrRecord")
        b.offset += 8
    for name in items:
        if name == "placeholder":
            b.add(Field("placeholder", "placeholder", 0, 12, "AgentObjectHandle"), 12)
            continue
        p = params[name]
        if p.ctype == "port":
            continue
        if p.length:
            b.add(Field(p.name + "Cnt", "count", 0, 4, "uint32_t", param=p, element=ELEMENT_BYTES[pointee(p.ctype)]), 4)
            continue
        first = bool(b.packed) and b.packed[0] == name
        field, slot_bytes = _value_field(name, p.ctype, p, first)
        b.add(field, slot_bytes)
    return Layout(align4(b.offset), bool(descriptors), sorted(b.fields, key=lambda f: f.offset))


def reply_items(op: Operation) -> list[str]:
    items = ["return"] if op.return_type != "void" else []
    items += [p.name for p in op.params if p.direction == "out" or p.name in op.wire.echo]
    return items


def reply_layout(op: Operation) -> Layout | None:
    if op.wire.oneway:
        return None
    params = {p.name: p for p in op.params}
    items = reply_items(op)
    out_arrays = [params[n] for n in items if n != "return" and params[n].length]
    packed = op.wire.packed.get("reply")
    if packed:
        packed = ["returnValue" if n == "return" else n for n in packed]
    b = _Builder(packed)
    b.frame("head", "head", 0, 24, "MessageHeader")
    if out_arrays:
        b.frame("descriptorCount", "dcount", 24, 4, "uint32_t")
        for p in out_arrays:
            b.frame(p.name, "ool", 28, OOL_DESCRIPTOR_BYTES, "OolDescriptor", param=p,
                    element=ELEMENT_BYTES[pointee(p.ctype)])
        b.frame("ndr", "ndr", 44, 8, "NdrRecord")
        b.offset = 52
    else:
        b.frame("ndr", "ndr", 24, 8, "NdrRecord")
        b.frame("RetCode", "retcode", 32, 4, "int32_t")
        b.offset = 36
    for name in items:
        if name == "return":
            first = bool(packed) and packed[0] == "returnValue"
            field, slot_bytes = _value_field("returnValue", op.return_type, None, first)
            b.add(field, slot_bytes)
            continue
        p = params[name]
        if p.length:
            # The count of an out-of-line answer gives its length in bytes.
            b.add(Field(p.name + "Cnt", "count", 0, 4, "uint32_t", param=p, element=1), 4)
            continue
        first = bool(packed) and packed[0] == name
        field, slot_bytes = _value_field(name, p.ctype, p, first)
        b.add(field, slot_bytes)
    if op.has_record:
        b.offset = align4(b.offset)
        b.frame("record", "record", b.offset, 8, "HostExceptionRecord")
        b.offset += 8
    return Layout(align4(b.offset), bool(out_arrays), sorted(b.fields, key=lambda f: f.offset))


def struct_members(layout: Layout) -> list[tuple[str, str, int]]:
    """The members of a layout's struct in order, with explicit filler: (C type, name, array length or 0)."""
    members = []
    at = 0
    for f in layout.fields:
        if f.offset > at:
            members.append(("uint8_t", f"filler{at}", f.offset - at))
        members.append((f.wire_type, f.name, 0))
        at = f.offset + f.size
    if layout.size > at:
        members.append(("uint8_t", f"filler{at}", layout.size - at))
    return members


def struct_text(name: str, layout: Layout) -> list[str]:
    """The packed struct of a layout with explicit filler, and the checks of its size and offsets."""
    lines = [f"struct {name} {{"]
    for ctype, member, count in struct_members(layout):
        lines.append(f"    {ctype} {member}[{count}];" if count else f"    {ctype} {member};")
    lines.append("};")
    lines.append(f"static_assert(sizeof({name}) == {layout.size});")
    for f in layout.fields:
        lines.append(f"static_assert(offsetof({name}, {f.name}) == {f.offset});")
    return lines
