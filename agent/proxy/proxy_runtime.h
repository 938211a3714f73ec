// What the generated host-API proxies share: the agent's handles of host objects, the error record's
// answers, and the out-of-line blocks of texts and data.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vell::proxy {

using agentlink::AgentObjectHandle;

// A zero-filled handle of the kind for an object that an operation answers; null when memory is short.
AgentObjectHandle* NewHandle(agentlink::AgentObjectKind kind) noexcept;
// Frees a handle that NewHandle made (null is fine).
void FreeHandle(const void* handle) noexcept;
// The handle of an object that an operation lends (a vector's value, a value's text), which the caller
// never deletes: one handle for each object and kind, kept while the agent runs (the plug-in answers the
// same token for the same object, so they are as many as the objects it handed out). Null when memory
// is short.
AgentObjectHandle* BorrowedHandle(uint64_t object, agentlink::AgentObjectKind kind) noexcept;

// The handle that the agent's pointer to a host object stands for; {0, 0} (no object) for null.
inline AgentObjectHandle HandleOf(const void* object) noexcept {
    return object != nullptr ? *static_cast<const AgentObjectHandle*>(object) : AgentObjectHandle{0, 0};
}

inline AgentObjectHandle* HandleAt(void* object) noexcept {
    return static_cast<AgentObjectHandle*>(object);
}

// The agent's pointer to a host object of class T for a handle.
template <typename T>
T* AsHostObject(AgentObjectHandle* handle) noexcept {
    return static_cast<T*>(static_cast<void*>(handle));
}

// The caller's error record: success; a failed message; no memory for a handle; the plug-in's answer.
// A null record is left alone.
void ReportSuccess(HostExceptionRecord* err) noexcept;
void ReportFailure(HostExceptionRecord* err, int32_t status) noexcept;
void ReportNoMemory(HostExceptionRecord* err) noexcept;
void ReportReply(HostExceptionRecord* err, const HostExceptionRecord& reply) noexcept;

// The bytes of a terminated text with its terminator, as the block that carries it: empty for null,
// nothing when the text is longer than a block may be.
std::optional<std::span<const uint8_t>> TerminatedBlock(const char* text) noexcept;
std::optional<std::span<const uint8_t>> TerminatedBlock(const uint16_t* text) noexcept;
std::optional<std::span<const uint8_t>> TerminatedBlock(const uint32_t* text) noexcept;
// The bytes of `count` elements of elementSize bytes: empty for null, nothing when too long for a block.
std::optional<std::span<const uint8_t>> CountedBlock(const void* data, uint64_t count,
                                                     size_t elementSize) noexcept;

// Copies an answered block into the caller's buffer, never more than capacityBytes.
void CopyAnswer(const agentlink::Block& block, void* buffer, uint64_t capacityBytes) noexcept;

} // namespace vell::proxy
