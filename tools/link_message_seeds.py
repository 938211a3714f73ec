#!/usr/bin/env python3
"""Writes the seed inputs of the agent link's message fuzz target (agentlink/fuzz/link_messages_fuzz.cpp):
each a side byte and a record as the transport sends it, laid out from the host API catalogue and the
messages of the function table as the generated messages are.

usage: link_message_seeds.py CATALOGUE FUNCTIONS FOLDER

Side 0: a request of each host-API message (but those that carry a port), its handles naming the objects
the target hands out (tokens of the first agent instance), its blocks short and valid. Side 1: a request
of each agent call. Side 2: a reply to each host-API call whose reply carries a block.
"""
from __future__ import annotations

import struct
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from agentlink_layout import ELEMENT_BYTES, KINDS, Layout, pointee, reply_layout, request_layout  # noqa: E402
from hostapi_catalogue import Operation, read_catalogue  # noqa: E402
from function_table import read_table  # noqa: E402

REQUEST_BITS = 0x1513
REPLY_BITS = 0x12
COMPLEX_BIT = 0x80000000
REPLY_ID_OFFSET = 100
NDR = bytes([0, 0, 0, 0, 1, 0, 0, 0])
RECORD_MAGIC = 0x4B4E4C56
RECORD_EXPECTS_REPLY = 1
VIRTUAL_COPY = 1
OOL_TYPE = 1

# The kind numbers of the handles, in the order of agentlink_layout.KINDS (AgentObjectKind).
KIND_NUMBERS = {name: number for number, name in enumerate(KINDS)}
# The serial number of the object of each kind that the target hands out, in the order it hands them
# out; it hands out no expression environment (token 0 names none).
SERIALS = {"BinaryData": 1, "Data": 2, "DataVect": 3, "DateTime": 4, "QuadChar": 5, "CharacterStyle": 6,
           "Color": 7, "FixPt": 8, "Text": 9, "Locale": 10}
FIRST_INSTANCE = 1

SCALAR_FORMATS = {1: "<B", 2: "<H", 4: "<I", 8: "<Q"}


def put(body: bytearray, offset: int, data: bytes) -> None:
    body[offset:offset + len(data)] = data


def handle(host_class: str) -> bytes:
    serial = SERIALS.get(host_class)
    token = FIRST_INSTANCE << 32 | serial if serial else 0
    return struct.pack("<QI", token, KIND_NUMBERS[host_class])


def block_of(param) -> bytes:
    """A short valid block: a terminated text, or four elements."""
    element = ELEMENT_BYTES[pointee(param.ctype)]
    units = [ord("a"), ord("b"), 0] if param.length == "zero" else [1, 2, 3, 4]
    return b"".join(unit.to_bytes(element, "little") for unit in units)


def record(body: bytes, blocks: list[bytes], flags: int) -> bytes:
    inline = sum(len(b) for b in blocks)
    head = struct.pack("<IHBBII", RECORD_MAGIC, flags, len(blocks), 0, len(body), inline)
    table = b"".join(struct.pack("<II", len(b), 0) for b in blocks)
    return head + table + body + b"".join(blocks)


def message(layout: Layout, bits: int, local_port: int, msg_id: int, blocks: list[bytes],
            values: dict[str, bytes]) -> bytes:
    body = bytearray(layout.size)
    put(body, 0, struct.pack("<IIIIIi", bits | (COMPLEX_BIT if layout.complex else 0), layout.size, 0,
                             local_port, 0, msg_id))
    ool = [f for f in layout.fields if f.slot == "ool"]
    for f in layout.fields:
        if f.slot == "dcount":
            put(body, f.offset, struct.pack("<I", len(ool)))
        elif f.slot == "ool":
            size = len(blocks[ool.index(f)])
            put(body, f.offset, struct.pack("<QBBBBI", 0, 0, VIRTUAL_COPY, 0, OOL_TYPE, size))
        elif f.slot == "ndr":
            put(body, f.offset, NDR)
        elif f.name in values:
            put(body, f.offset, values[f.name])
    return bytes(body)


def request_seed(op: Operation) -> bytes | None:
    if any(p.ctype == "port" for p in op.params):
        return None
    layout = request_layout(op)
    arrays = [f.param for f in layout.fields if f.slot == "ool"]
    blocks = [block_of(p) for p in arrays]
    lengths = {p.length: len(b) // ELEMENT_BYTES[pointee(p.ctype)] for p, b in zip(arrays, blocks)}
    values: dict[str, bytes] = {}
    for f in layout.values:
        if f.slot == "handle":
            values[f.name] = handle(f.host_class)
        elif f.slot == "count":
            values[f.name] = struct.pack("<I", len(blocks[arrays.index(f.param)]) // f.element)
        elif f.slot in ("placeholder", "point"):
            continue
        elif f.slot == "f64":
            values[f.name] = struct.pack("<d", 1.0)
        else:
            values[f.name] = struct.pack(SCALAR_FORMATS[f.size], lengths.get(f.name, 1))
    oneway = reply_layout(op) is None
    body = message(layout, REQUEST_BITS, 0 if oneway else 1, op.msg_id, blocks, values)
    return record(body, blocks, 0 if oneway else RECORD_EXPECTS_REPLY)


def reply_seed(op: Operation) -> bytes | None:
    layout = reply_layout(op)
    if layout is None or not layout.complex:
        return None
    block = bytes(range(16))
    values = {f.name: struct.pack("<I", len(block)) for f in layout.values if f.slot == "count"}
    body = message(layout, REPLY_BITS, 0, op.msg_id + REPLY_ID_OFFSET, [block], values)
    return record(body, [block], 0)


def agent_call_seed(msg_id: int, quit_call: bool) -> bytes:
    if quit_call:
        body = struct.pack("<IIIIIi", REQUEST_BITS, 36, 0, 1, 0, msg_id) + NDR + struct.pack("<i", 0)
    else:
        objects = b"".join(handle(name) for name in ("ExprEnv", "DataVect", "Data"))
        body = struct.pack("<IIIIIi", REQUEST_BITS, 72, 0, 1, 0, msg_id) + NDR + struct.pack("<hxx", 1) + objects
    return record(body, [], RECORD_EXPECTS_REPLY)


def main() -> int:
    if len(sys.argv) != 4:
        print("usage: link_message_seeds.py CATALOGUE FUNCTIONS FOLDER", file=sys.stderr)
        return 2
    catalogue, functions, folder = Path(sys.argv[1]), Path(sys.argv[2]), Path(sys.argv[3])
    folder.mkdir(parents=True, exist_ok=True)
    for op in read_catalogue(catalogue):
        if (seed := request_seed(op)) is not None:
            (folder / f"request_{op.msg_id}").write_bytes(b"\x00" + seed)
        if (seed := reply_seed(op)) is not None:
            (folder / f"reply_{op.msg_id}").write_bytes(b"\x02" + seed)
    for call in read_table(functions).calls:
        (folder / f"call_{call.msg_id}").write_bytes(b"\x01" + agent_call_seed(call.msg_id, call.is_quit))
    return 0


if __name__ == "__main__":
    sys.exit(main())
