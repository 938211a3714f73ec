// The RPC interfaces' types beside the link's own: the same layouts on both architectures, checked here
// at compile time (the 32-bit agent is built against the same interface definitions).
#pragma once

#include "agentlink/agent_object_handle.h"
#include "hostapi/types.h"

#include <winlink_types.h>

#include <cstddef>
#include <cstdint>

// Twelve bytes aligned to 4: the 64-bit object at 0 and the 32-bit kind at 8, with no padding, so
// both architectures lay it out alike.
static_assert(sizeof(RpcObjectHandle) == 12);
static_assert(alignof(RpcObjectHandle) == 4);
static_assert(offsetof(RpcObjectHandle, object) == 0);
static_assert(offsetof(RpcObjectHandle, kind) == 8);
static_assert(sizeof(RpcObjectKind) == 4);
static_assert(sizeof(RpcExceptionRecord) == 8);
static_assert(offsetof(RpcExceptionRecord, version) == 0);
static_assert(offsetof(RpcExceptionRecord, code) == 4);
// Two 16-bit fields, v before h.
static_assert(sizeof(RpcPoint) == 4);
static_assert(offsetof(RpcPoint, v) == 0);
static_assert(offsetof(RpcPoint, h) == 2);
// The sizes match the link's own records; the conversions below still copy field by field.
static_assert(sizeof(RpcObjectHandle) == sizeof(vell::agentlink::AgentObjectHandle));
static_assert(sizeof(RpcExceptionRecord) == sizeof(HostExceptionRecord));
// Only these two kinds are checked to share numbers; FromRpc and ToRpc cast every kind straight
// across.
static_assert(static_cast<int>(RpcKindLocale) == vell::agentlink::kKindLocale);
static_assert(static_cast<int>(RpcKindExprEnv) == vell::agentlink::kKindExprEnv);

namespace vell::winlink {

// hyper is signed: an object id above 2^63 reads as negative here and gets its bits back on the
// way through ToRpc.
inline agentlink::AgentObjectHandle FromRpc(const RpcObjectHandle& handle) {
    return {static_cast<uint64_t>(handle.object), static_cast<uint32_t>(handle.kind)};
}

inline RpcObjectHandle ToRpc(const agentlink::AgentObjectHandle& handle) {
    return {static_cast<hyper>(handle.object), static_cast<RpcObjectKind>(handle.kind)};
}

// Both fields go to int32_t, so their values pass unchanged between the two records.
inline HostExceptionRecord FromRpc(const RpcExceptionRecord& record) {
    return {static_cast<int32_t>(record.version), static_cast<int32_t>(record.code)};
}

inline RpcExceptionRecord ToRpc(const HostExceptionRecord& record) {
    return {record.version, record.code};
}

} // namespace vell::winlink
