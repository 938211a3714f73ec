// What the agent's generated senders of the host operations share: the binding to the plug-in's
// HostCallInterface, the guard around each call, and the conversions between the proxy's blocks and the
// procedures' arguments.
#pragma once

#include "agentlink/messages/framing.h"
#include "agentlink/messages/hostapi_messages.h"
#include "windows/agentlink/rpc_guard.h"
#include "windows/agentlink/rpc_types.h"

#include <host_call.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vell::winlink {

// The client binding to the plug-in's HostCallInterface (the agent makes it at start-up).
handle_t HostCallBinding();
void SetHostCallBinding(handle_t binding);

// Runs one call under the guard: 0, or the RPC status of the failed call.
template <typename Call>
int32_t CallHost(Call&& call) {
    return static_cast<int32_t>(RunGuarded(call));
}

// A pointer that the stubs accept for an empty block (they refuse null).
template <typename T>
const T* NonNull(const T* data) {
    static const T empty{};
    return data != nullptr ? data : &empty;
}
template <typename T>
T* NonNull(T* data) {
    static T empty{};
    return data != nullptr ? data : &empty;
}

// The terminated text of a block that holds it with its terminator ("" for an empty block).
const char* TerminatedText(std::span<const uint8_t> block);

// The UTF-16 form of a block of the host's 32-bit wide characters; `terminated`: the block ends with a
// terminator, which the result leaves out (its c_str() terminates it).
std::u16string Utf16FromWideBlock(std::span<const uint8_t> block, bool terminated);

// Room for `count` answered elements, within the link's limit on a block; false when too large.
template <typename T>
bool AllocateAnswer(std::vector<T>& elements, uint64_t count) {
    if (count > agentlink::kMaxBlockBytes / sizeof(T))
        return false;
    elements.resize(static_cast<size_t>(count));
    return true;
}

template <typename T>
void AssignBlock(agentlink::Block& block, const std::vector<T>& elements) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(elements.data());
    block.assign(bytes, bytes + elements.size() * sizeof(T));
}

} // namespace vell::winlink
