#!/usr/bin/env python3
"""Generates the agent's host-API proxy and its round-trip test from the host API catalogue.

usage: gen_hostapi_proxy.py CATALOGUE OUTDIR
writes OUTDIR/agent/proxy/hostapi_proxy.cpp      one proxy per FM_ operation (and the link's two senders)
       OUTDIR/agent/proxy/hostapi_proxied.inc     the proxies' declarations in the test build's namespace
                                                  (included by agent/proxy/hostapi_proxied.h)
       OUTDIR/agent/proxy/hostapi_roundtrip_test.cpp  one test per operation: the proxy's call, served by
                                                      the plug-in's demux against the host library, must
                                                      do what the direct call of the operation does

The proxy is compiled with C linkage under the FM_ names for the agent; a test build defines
VELL_PROXY_NAMESPACE and gets the same functions in that namespace, beside the host library's own.
"""
from __future__ import annotations

import re
import sys
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
from agentlink_layout import KINDS, ELEMENT_BYTES, object_class, pointee, reply_layout, request_items  # noqa: E402
from hostapi_catalogue import Operation, read_catalogue  # noqa: E402
from tables import generated_note, run, write_if_changed  # noqa: E402

NOTE = generated_note("gen_hostapi_proxy.py", "host/api/catalogue.txt")


def is_delete(op: Operation) -> bool:
    return op.operation == "Delete"


def is_constructor(op: Operation) -> bool:
    return re.fullmatch(r"Constructor\d", op.operation) is not None


def answers_self(op: Operation) -> bool:
    """Assignments answer the left operand's own handle (but binary data's, which answers a new one)."""
    return op.operation == "operatorAS" and op.host_class != "BinaryData"


def lends(op: Operation) -> bool:
    """Operations that answer a host object the caller borrows (a vector's value, a value's text): the
    caller never deletes it, so its handle is the one the runtime keeps for that object."""
    return op.return_type.startswith("const ") and object_class(op.return_type) is not None


def proxy_name(op: Operation) -> str:
    return op.wire.proxy or op.name


def has_proxy(op: Operation) -> bool:
    return not op.is_link or op.wire.proxy is not None


def signature(op: Operation, name: str | None = None, unnamed: bool = False) -> str:
    params = [p.ctype if unnamed else f"{p.ctype} {p.name}" for p in op.params]
    if op.has_record:
        params.append("HostExceptionRecord* err")
    return f"{op.return_type} {name or proxy_name(op)}({', '.join(params) or 'void'})"


def default_answer(op: Operation) -> str:
    if op.return_type == "void":
        return "return;"
    if object_class(op.return_type):
        if answers_self(op):
            return "return self;"
        if lends(op) and not op.has_record:
            return "return nullptr;"
        if lends(op):
            ret_class = object_class(op.return_type)
            return f"return AsHostObject<{op.return_type[:-1].strip()}>(BorrowedHandle(0, vell::agentlink::{KINDS[ret_class]}));"
        if not op.has_record:
            return "FreeHandle(answer);\n        return nullptr;"
        return f"return AsHostObject<{op.return_type[:-1].strip()}>(answer);"
    return f"return {op.return_type}{{}};"


def proxy_function(op: Operation) -> list[str]:
    if op.wire.local:
        # Registrations are answered in the agent: the plug-in registers the agent's functions itself.
        return [signature(op, unnamed=True) + " {", "    ReportSuccess(err);", f"    return {op.return_type}{{0}};", "}"]
    lines = [signature(op) + " {"]
    params = {p.name: p for p in op.params}
    reply = reply_layout(op)
    ret_class = object_class(op.return_type)
    if is_delete(op):
        lines += ["    if (self == nullptr) {", "        ReportSuccess(err);", "        return;", "    }"]
    if ret_class and not answers_self(op) and not lends(op):
        lines += [
            f"    AgentObjectHandle* answer = NewHandle(vell::agentlink::{KINDS[ret_class]});",
            "    if (answer == nullptr) {",
        ]
        if op.has_record:
            lines.append("        ReportNoMemory(err);")
        lines += ["        return nullptr;", "    }"]
    inputs = []
    for name in request_items(op):
        if name == "placeholder":
            continue
        p = params[name]
        if p.length:
            element = pointee(p.ctype)
            if p.length == "zero":
                block = f"TerminatedBlock({name})"
            else:
                block = f"CountedBlock({name}, uint64_t{{{p.length}}}, {ELEMENT_BYTES[element]})"
            lines += [
                f"    const auto {name}Block = {block};",
                f"    if (!{name}Block) {{",
            ]
            if op.has_record:
                lines.append("        ReportFailure(err, vell::err::kLinkNoResources);")
            lines += [f"        {default_answer(op)}", "    }"]
            inputs.append(f"*{name}Block")
        elif object_class(p.ctype):
            inputs.append(f"HandleOf({name})")
        else:
            inputs.append(name)
    outputs = []
    copies = []
    for f in reply.values:
        if f.slot == "count":
            p = f.param
            lines.append(f"    vell::agentlink::Block {p.name}Block;")
            outputs.append(f"&{p.name}Block")
            copies.append(
                f"    CopyAnswer({p.name}Block, {p.name}, uint64_t{{{p.length}}} * {ELEMENT_BYTES[pointee(p.ctype)]});"
            )
        elif f.name == "returnValue":
            t = "AgentObjectHandle" if f.slot == "handle" else f.api_type
            lines.append(f"    {t} answerValue{{}};")
            outputs.append("&answerValue")
        elif f.slot == "handle":  # an echoed handle
            lines.append(f"    AgentObjectHandle {f.name}Echoed{{}};")
            outputs.append(f"&{f.name}Echoed")
            copies.append(f"    if ({f.name} != nullptr)")
            copies.append(f"        *HandleAt({f.name}) = {f.name}Echoed;")
        else:
            lines.append(f"    {f.api_type} {f.name}Value{{}};")
            outputs.append(f"&{f.name}Value")
            copies.append(f"    if ({f.name} != nullptr)")
            copies.append(f"        *{f.name} = {f.name}Value;")
    if op.has_record:
        lines.append("    HostExceptionRecord record{kHostErrorVersion, kHostErrorNone};")
        outputs.append("&record")
    args = ", ".join(["vell::agentlink::HostApiChannel()"] + inputs + outputs)
    lines.append(f"    const int32_t status = vell::agentlink::{op.message_name}({args});")
    if is_delete(op):
        lines.append("    FreeHandle(self);")
    lines.append("    if (status != 0) {")
    if op.has_record:
        lines.append("        ReportFailure(err, status);")
    lines += [f"        {default_answer(op)}", "    }"]
    lines += copies
    if op.has_record:
        lines.append("    ReportReply(err, record);")
    if op.return_type != "void":
        if ret_class and answers_self(op):
            lines.append("    return self;")
        elif ret_class and lends(op):
            lines += [
                "    if (answerValue.object == 0)",
                "        return nullptr;",
                f"    AgentObjectHandle* answer = BorrowedHandle(answerValue.object, vell::agentlink::{KINDS[ret_class]});",
            ]
            if op.has_record:
                lines += ["    if (answer == nullptr)", "        ReportNoMemory(err);"]
            lines.append(f"    return AsHostObject<{op.return_type[:-1].strip()}>(answer);")
        elif ret_class:
            lines += [
                "    if (answerValue.object == 0) {",
                "        FreeHandle(answer);",
                "        return nullptr;",
                "    }",
                f"    *answer = {{answerValue.object, vell::agentlink::{KINDS[ret_class]}}};",
                f"    return AsHostObject<{op.return_type[:-1].strip()}>(answer);",
            ]
        else:
            lines.append("    return answerValue;")
    lines.append("}")
    return lines


def proxy_source(ops: list[Operation]) -> str:
    out = [
        NOTE,
        "// The agent's host-API proxy: each operation is one message to the plug-in (agent/proxy/host_api_proxy.h).",
        '#include "agent/proxy/host_api_channel.h"',
        '#include "agent/proxy/host_api_proxy.h"',
        '#include "agent/proxy/proxy_runtime.h"',
        '#include "agentlink/messages/hostapi_messages.h"',
        '#include "hostapi/fm_api.h"',
        "",
        "using namespace vell::proxy;",
        "",
        "#if defined(VELL_PROXY_NAMESPACE)",
        "namespace VELL_PROXY_NAMESPACE {",
        "#else",
        'extern "C" {',
        "#endif",
        "",
    ]
    for op in ops:
        if has_proxy(op) and not op.is_link:
            out += proxy_function(op)
            out.append("")
    out += ["}", "", "namespace vell::proxy {", ""]
    for op in ops:
        if has_proxy(op) and op.is_link:
            out += proxy_function(op)
            out.append("")
    out += ["} // namespace vell::proxy", ""]
    return "\n".join(out)


# ---------------------------------------------------------------------------------------------------
# The round-trip test

# Values of the plain parameters, by name: valid for their operations, and different from one another
# so that two slots exchanged on the way show.
SCALAR_VALUES = {
    "a": "200", "r": "17", "g": "34", "b": "51", "red": "10", "green": "20", "blue": "30", "alpha": "128",
    "amount": "3", "buffersize": "32", "c0": "'W'", "c1": "'A'", "c2": "'V'", "c3": "'E'", "colSep": "','",
    "rowSep": "'\\r'", "compatibleOnFlags": "0x0F01", "control": "2", "dateLength": "9", "dateTimeType": "3",
    "day": "14", "days": "738960", "encoding": "kEncodingUTF8", "face": "5", "font": "3", "fontScript": "1",
    "forceBinaryNativeType": "true", "functionId": "77", "height": "480", "hour": "15", "i": "2", "index": "0",
    "inputType": "kLocaleCurrent", "maxArgs": "3", "minArgs": "1", "minute": "9", "month": "3", "n": "4",
    "nativeType": "kNativeText", "newNativeType": "kNativeNumber", "offset": "1", "position": "1",
    "positionToDelete": "2", "precision": "3", "scriptStepId": "78", "sec": "26", "size": "4",
    "sizeToDelete": "3", "strlength": "3", "that": "2.75", "usec": "535897", "val": "42",
    "value": "0x4A504547", "width": "640", "year": "2024",
}
SCALAR_OVERRIDES = {
    ("FM_Data_SetAsText", "nativeType"): "kNativeText",
    ("FM_Data_SetAsNumber", "nativeType"): "kNativeNumber",
    ("FM_Data_SetAsDate", "nativeType"): "kNativeDate",
    ("FM_Data_SetAsTime", "nativeType"): "kNativeTime",
    ("FM_Data_SetAsTimeStamp", "nativeType"): "kNativeTimeStamp",
    ("FM_Data_SetDateTime", "nativeType"): "kNativeTimeStamp",
    ("FM_Data_SetBinaryData", "forceBinaryNativeType"): "true",
    ("FM_Data_ConvertData", "nativeType"): "kNativeNumber",
    ("FM_CharacterStyle_SetSize", "size"): "24",
    ("FM_CharacterStyle_Constructor2", "size"): "18",
    ("FM_CharacterStyle_SetFontInformation", "size"): "36",
}
# Samples of host objects for particular parameters (the sample's variant), where the default variants
# would make an operation do nothing worth comparing.
SAMPLE_OVERRIDES = {
    ("FM_ExprEnv_Evaluate", "expression"): "kCalculationText",
    ("FM_DateTime_Constructor3", "dateText"): "kDateText",
    ("FM_Data_GetFontID", "fontName"): "kFontNameText",
    ("FM_BinaryData_AddFNAMData", "filepathlist"): "kFileNameText",
    ("FM_BinaryData_GetIndex", "dataType"): "kStreamType",
    ("FM_BinaryData_Remove", "dataType"): "kStreamType",
}
# Operations that read the clock: the proxy's call comes after the direct one.
CLOCK_READERS = {"FM_DateTime_Now"}
IN_ARRAYS = {
    "char": ('const char {name}[] = "Gr\\xC3\\xBC\\xC3\\x9F" "e";', None),
    "uint16_t": ("const uint16_t {name}[] = {{'3', '/', '1', '4', '/', '2', '0', '2', '4', 0}};", None),
    "uint32_t": ("const uint32_t {name}[] = {{'W', 0x1F600, 'd', 0x00E9, 0}};", None),
    "void": ("const uint8_t {name}[] = {{1, 2, 3, 4, 5, 6, 7}};", "7"),
}


def local_case(op: Operation) -> list[str]:
    """An operation the agent answers itself: success, and nothing sent."""
    name = op.name[3:]
    args = []
    for p in op.params:
        if object_class(p.ctype):
            args.append("nullptr")
        elif p.ctype == "ExternalFunctionHandler":
            args.append("TestHandler")
        else:
            args.append(SCALAR_VALUES[p.name])
    return [
        f"TEST_F(HostApiRoundTrip, {name}) {{",
        "    HostExceptionRecord proxyRecord{0, 7};",
        f"    EXPECT_EQ(proxied::{op.name}({', '.join(args + ['&proxyRecord'])}), 0);",
        "    ExpectSameRecord(HostExceptionRecord{kHostErrorVersion, kHostErrorNone}, proxyRecord);",
        "    EXPECT_EQ(channel.calls, 0);",
        "}",
        "",
    ] + served_case(op)


def test_case(op: Operation) -> list[str]:
    if op.wire.local:
        return local_case(op)
    name = op.name[3:] if not op.is_link else op.wire.proxy
    lines = [f"TEST_F(HostApiRoundTrip, {name}) {{"]
    params = {p.name: p for p in op.params}
    variants: dict[str, int] = {}
    direct_args, proxy_args, checks = [], [], []
    for p in op.params:
        cls = object_class(p.ctype)
        if cls:
            if is_delete(op) and p.name == "self":
                lines.append(f"    auto {p.name} = OwnedSample<Host{cls}>(0);")
            else:
                variant = SAMPLE_OVERRIDES.get((op.name, p.name))
                if variant is None:
                    variant = str(variants.get(cls, 0))
                    variants[cls] = variants.get(cls, 0) + 1
                lines.append(f"    auto {p.name} = Sample<Host{cls}>({variant});")
                if op.name in CLOCK_READERS:
                    checks.append(f"    ExpectReadTheClockAfterwards({p.name});")
                else:
                    checks.append(f'    ExpectSame({p.name}, "{p.name}");')
            direct_args.append(f"{p.name}.direct")
            proxy_args.append(f"{p.name}.proxy")
        elif p.length and p.direction == "in":
            element = pointee(p.ctype)
            declaration, length = IN_ARRAYS[element]
            lines.append("    " + declaration.format(name=p.name))
            direct_args.append(p.name)
            proxy_args.append(p.name)
        elif p.length and p.direction == "out":
            element = pointee(p.ctype)
            storage = {"void": "uint8_t"}.get(element, element)
            lines.append(f"    {storage} direct_{p.name}[64]{{}};")
            lines.append(f"    {storage} proxy_{p.name}[64]{{}};")
            direct_args.append(f"direct_{p.name}")
            proxy_args.append(f"proxy_{p.name}")
            checks.append(f'    EXPECT_EQ(std::memcmp(direct_{p.name}, proxy_{p.name}, sizeof direct_{p.name}), 0) << "{p.name}";')
        elif p.direction == "out":
            base = pointee(p.ctype)
            lines.append(f"    {base} direct_{p.name}{{}};")
            lines.append(f"    {base} proxy_{p.name}{{}};")
            direct_args.append(f"&direct_{p.name}")
            proxy_args.append(f"&proxy_{p.name}")
            checks.append(f'    EXPECT_EQ(direct_{p.name}, proxy_{p.name}) << "{p.name}";')
        elif p.ctype == "ExternalFunctionHandler":
            direct_args.append("TestHandler")
            proxy_args.append("TestHandler")
        else:
            value = SCALAR_OVERRIDES.get((op.name, p.name)) or SCALAR_VALUES[p.name]
            if any(q.length == p.name and q.direction == "in" and pointee(q.ctype) == "void" for q in op.params):
                value = IN_ARRAYS["void"][1]
            lines.append(f"    const {p.ctype} {p.name} = {value};")
            direct_args.append(p.name)
            proxy_args.append(p.name)
    if op.has_record:
        lines.append("    HostExceptionRecord directRecord{kHostErrorVersion, kHostErrorNone};")
        lines.append("    HostExceptionRecord proxyRecord{kHostErrorVersion, kHostErrorNone};")
        direct_args.append("&directRecord")
        proxy_args.append("&proxyRecord")
    direct_call = f"{op.name}({', '.join(direct_args)})"
    proxy_namespace = "vell::proxy" if op.is_link else "proxied"
    proxy_call = f"{proxy_namespace}::{proxy_name(op)}({', '.join(proxy_args)})"
    if op.is_link:
        direct_call = f"Served_{op.wire.proxy}({', '.join(direct_args)})"
    ret_class = object_class(op.return_type)
    if op.return_type == "void":
        lines.append(f"    {direct_call};")
        lines.append(f"    {proxy_call};")
    else:
        lines.append(f"    const auto directAnswer = {direct_call};")
        lines.append(f"    const auto proxyAnswer = {proxy_call};")
        if ret_class:
            checks.insert(0, '    ExpectSameAnswer(directAnswer, proxyAnswer, "answer");')
        elif op.return_type == "double":
            checks.insert(0, "    EXPECT_DOUBLE_EQ(directAnswer, proxyAnswer);")
        else:
            checks.insert(0, "    EXPECT_EQ(directAnswer, proxyAnswer);")
    if op.has_record:
        checks.insert(0, "    ExpectSameRecord(directRecord, proxyRecord);")
    lines += checks
    lines.append("    EXPECT_EQ(channel.calls, 1);")
    if is_delete(op):
        lines.append("    EXPECT_FALSE(IsHandedOut(self.token));")
    if ret_class and op.return_type != "void":
        if is_constructor(op):
            lines.append(f"    FM_{op.host_class}_Delete(directAnswer, &directRecord);")
            lines.append(f"    proxied::FM_{op.host_class}_Delete(proxyAnswer, &proxyRecord);")
            lines.append("    EXPECT_EQ(channel.calls, 2);")
        elif not answers_self(op) and not lends(op):
            lines.append("    FreeHandle(proxyAnswer);")
    lines.append("}")
    lines.append("")
    return lines


def served_case(op: Operation) -> list[str]:
    """An operation the agent answers itself is still served by the plug-in: its stub against a direct call
    without the agent's handler."""
    name = op.name[3:]
    lines = [f"TEST_F(HostApiRoundTrip, {name}_Served) {{"]
    stub_args, direct_args = [], []
    variants: dict[str, int] = {}
    for p in op.params:
        cls = object_class(p.ctype)
        if cls:
            variant = variants.get(cls, 0)
            variants[cls] = variant + 1
            lines.append(f"    auto {p.name} = Sample<Host{cls}>({variant});")
            stub_args.append(f"HandleOf({p.name}.proxy)")
            direct_args.append(f"{p.name}.direct")
        elif p.ctype == "ExternalFunctionHandler":
            stub_args.append("reinterpret_cast<uint64_t>(TestHandler)")
            direct_args.append("nullptr")
        else:
            lines.append(f"    const {p.ctype} {p.name} = {SCALAR_VALUES[p.name]};")
            stub_args.append(p.name)
            direct_args.append(p.name)
    lines += [
        "    HostExceptionRecord directRecord{kHostErrorVersion, kHostErrorNone};",
        "    HostExceptionRecord servedRecord{0, 0};",
        "    int16_t servedAnswer = -1;",
        f"    const int16_t directAnswer = {op.name}({', '.join(direct_args + ['&directRecord'])});",
        f"    ASSERT_EQ(vell::agentlink::{op.message_name}({', '.join(['channel'] + stub_args + ['&servedAnswer', '&servedRecord'])}), 0);",
        "    EXPECT_EQ(servedAnswer, directAnswer);",
        "    ExpectSameRecord(directRecord, servedRecord);",
        "}",
        "",
    ]
    return lines


def test_source(ops: list[Operation]) -> str:
    out = [
        NOTE,
        "// Every host-API operation through the agent's proxy: the proxy's message goes through a loopback",
        "// channel to the plug-in's demux, which performs it with the host library on twins of the objects",
        "// that the direct call uses; answers, error records and the objects afterwards must agree.",
        '#include "agent/proxy/roundtrip_test_support.h"',
        "",
        "namespace vell::proxytest {",
        "namespace {",
        "",
    ]
    for op in ops:
        if has_proxy(op):
            out += test_case(op)
    out += ["} // namespace", "} // namespace vell::proxytest", ""]
    return "\n".join(out)


def proxied_declarations(ops: list[Operation]) -> str:
    out = [NOTE] + [signature(op) + ";" for op in ops if has_proxy(op) and not op.is_link]
    return "\n".join(out + [""])


def main() -> int:
    catalogue, outdir = Path(sys.argv[1]), Path(sys.argv[2])
    ops = read_catalogue(catalogue)
    gen = outdir / "agent" / "proxy"
    write_if_changed(gen / "hostapi_proxy.cpp", proxy_source(ops))
    write_if_changed(gen / "hostapi_proxied.inc", proxied_declarations(ops))
    write_if_changed(gen / "hostapi_roundtrip_test.cpp", test_source(ops))
    return 0


if __name__ == "__main__":
    run(main)
