/*
 * Implements what the generated host-API proxies share: handles standing for host objects, the
 * caller's error record, and byte spans of texts and counted data bounded by
 * agentlink::kMaxBlockBytes. NewHandle's handles are owned and go back through FreeHandle;
 * BorrowedHandle's come from a process-wide table and are never freed.
 */
#include "agent/proxy/proxy_runtime.h"

#include "agentlink/messages/framing.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

namespace vell::proxy {
namespace {

// Stops counting once the length reaches the number of T that fit in a block, so an overlong text
// is refused without reading further. The span includes the terminator: "abc" gives 4 bytes, and a
// two-character uint32_t text gives 12.
template <typename T>
std::optional<std::span<const uint8_t>> Terminated(const T* text) noexcept {
    if (text == nullptr)
        return std::span<const uint8_t>();
    constexpr size_t kMaxElements = agentlink::kMaxBlockBytes / sizeof(T);
    size_t length = 0;
    while (text[length] != T{0}) {
        if (++length >= kMaxElements)
            return std::nullopt;
    }
    return std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), (length + 1) * sizeof(T));
}

} // namespace

AgentObjectHandle* NewHandle(agentlink::AgentObjectKind kind) noexcept {
    try {
        auto handle = std::make_unique<AgentObjectHandle>(AgentObjectHandle{0, kind});
        return handle.release();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void FreeHandle(const void* handle) noexcept {
    std::unique_ptr<const AgentObjectHandle> owned(static_cast<const AgentObjectHandle*>(handle));
}

AgentObjectHandle* BorrowedHandle(uint64_t object, agentlink::AgentObjectKind kind) noexcept {
    static std::mutex mutex;
    // Keyed by token and kind and never erased, so a returned pointer stays valid while the
    // process runs; operator[] may allocate, hence the bad_alloc catch.
    static std::map<std::pair<uint64_t, uint32_t>, std::unique_ptr<AgentObjectHandle>> handles;
    try {
        std::lock_guard lock(mutex);
        std::unique_ptr<AgentObjectHandle>& handle = handles[{object, kind}];
        if (!handle)
            handle = std::make_unique<AgentObjectHandle>(AgentObjectHandle{object, kind});
        return handle.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void ReportSuccess(HostExceptionRecord* err) noexcept {
    if (err != nullptr)
        *err = {kHostErrorVersion, kHostErrorNone};
}

// Version -1 marks a failed message, unlike the kHostErrorVersion records of success or of no
// memory.
void ReportFailure(HostExceptionRecord* err, int32_t status) noexcept {
    if (err != nullptr)
        *err = {-1, status};
}

void ReportNoMemory(HostExceptionRecord* err) noexcept {
    if (err != nullptr)
        *err = {kHostErrorVersion, kHostErrorOutOfMemory};
}

void ReportReply(HostExceptionRecord* err, const HostExceptionRecord& reply) noexcept {
    if (err != nullptr)
        *err = reply;
}

std::optional<std::span<const uint8_t>> TerminatedBlock(const char* text) noexcept {
    return Terminated(text);
}

std::optional<std::span<const uint8_t>> TerminatedBlock(const uint16_t* text) noexcept {
    return Terminated(text);
}

std::optional<std::span<const uint8_t>> TerminatedBlock(const uint32_t* text) noexcept {
    return Terminated(text);
}

std::optional<std::span<const uint8_t>> CountedBlock(const void* data, uint64_t count,
                                                     size_t elementSize) noexcept {
    if (data == nullptr)
        return std::span<const uint8_t>();
    // Dividing the limit instead of multiplying count by elementSize keeps the check itself from
    // overflowing.
    if (count > agentlink::kMaxBlockBytes / elementSize)
        return std::nullopt;
    return std::span<const uint8_t>(static_cast<const uint8_t*>(data),
                                    static_cast<size_t>(count) * elementSize);
}

void CopyAnswer(const agentlink::Block& block, void* buffer, uint64_t capacityBytes) noexcept {
    // A 10-byte buffer gets only the first 10 bytes of a 40-byte block; a null buffer or zero
    // bytes writes nothing.
    const size_t bytes = static_cast<size_t>(std::min<uint64_t>(block.size(), capacityBytes));
    if (buffer != nullptr && bytes > 0)
        block.CopyOut(buffer, bytes);
}

} // namespace vell::proxy
