// How a host object crosses the agent link: a 64-bit value that only the plug-in interprets (a token of
// its per-agent table of handed-out objects, never an address) and the object's host class.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vell::agentlink {

enum AgentObjectKind : uint32_t {
    kKindBinaryData = 0,
    kKindData = 1,
    kKindDataVect = 2,
    kKindDateTime = 3,
    kKindExprEnv = 4,
    kKindQuadChar = 5,
    kKindCharacterStyle = 6,
    kKindColor = 7,
    kKindFixPt = 8,
    kKindText = 9,
    kKindLocale = 10,
};

#pragma pack(push, 4)
struct AgentObjectHandle {
    uint64_t object;
    uint32_t kind;
};
#pragma pack(pop)

static_assert(sizeof(AgentObjectHandle) == 12);
static_assert(offsetof(AgentObjectHandle, object) == 0);
static_assert(offsetof(AgentObjectHandle, kind) == 8);

} // namespace vell::agentlink
