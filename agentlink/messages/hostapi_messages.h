// The host-API messages of the agent link: the agent asks the plug-in to perform one operation of the
// host's API on the plug-in's host objects. Message 14000 + k carries the k-th operation of the host API
// catalogue (host/api/catalogue.txt), from which the structs and the stubs are generated.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "agentlink/messages/framing.h"
#include "base/unique_fd.h"
#include "core/shared/globals.h"
#include "hostapi/types.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vell::agentlink {

#pragma pack(push, 1)
#include "agentlink/messages/hostapi_messages.inc"
#pragma pack(pop)

// The layout of each message, for the checks of the tests.
struct HostApiLayout {
    int32_t id;
    const char* name;
    uint32_t requestSize;
    uint32_t replySize; // 0: one-way
    bool complexRequest;
    bool complexReply;
    bool hasRecord;
};
extern const HostApiLayout kHostApiLayouts[kHostApiMessageCount];

// The client stubs each send their request on the channel and wait for the reply. They answer 0, the
// channel's status, or the reply check's; the outputs are written only on 0. The routines of the link's
// own messages are called after their request's checks (14235's is the link's check-in, defined with the
// link's life cycle).
#include "agentlink/messages/hostapi_declarations.inc"

// The plug-in's demux of the family: runs the routine of the request's id (-303 for an id without one)
// and answers whether the request was handled.
bool HostApiSubsystem_server(const Message& request, Message& reply);
using HostApiServerStub = void (*)(const Message& request, Message& reply);
// The server stub of the request's id, or none outside 14000 to 14235.
HostApiServerStub HostApiSubsystem_server_routine(const Message& request);

} // namespace vell::agentlink
