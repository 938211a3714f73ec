// The check-in messages with which the plug-in and a freshly started agent exchange their endpoints and
// the shared page, over the private socket the plug-in hands the agent at its start.
//
// Every receive here has a time limit and also ends when the peer process ends.
#pragma once

#include "agentlink/link_message.h"
#include "agentlink/messages/framing.h"
#include "agentlink/transport.h"
#include "base/fourcc.h"
#include "base/status.h"
#include "base/unique_fd.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::agentlink {

// Ids of the port hand-over messages.
inline constexpr int32_t kCheckInInitPort = int32_t(FourCC("ini0").value());   // the plug-in's init port
inline constexpr int32_t kCheckInSharedPage = int32_t(FourCC("ini1").value()); // the shared page
inline constexpr int32_t kCheckInServerPort =
    int32_t(FourCC("ini2").value());              // a server endpoint's send right
inline constexpr int32_t kHostApiCheckIn = 14235; // the agent's last check-in, one-way

// The time limit of every check-in receive.
inline constexpr int kCheckInLimitMs = 30000;

#pragma pack(push, 4)
struct PortHandOverMessage {
    MessageHeader header;
    uint32_t descriptorCount;
    PortDescriptor port;
};
struct PidTextMessage {
    MessageHeader header;
    uint32_t descriptorCount;
    OolDescriptor text;
};
struct CheckInMessage {
    MessageHeader header;
    uint32_t descriptorCount;
    PortDescriptor port;
    NdrRecord ndr;
    int32_t processId;
};
#pragma pack(pop)

static_assert(sizeof(PortHandOverMessage) == 40);
static_assert(offsetof(PortHandOverMessage, descriptorCount) == 24);
static_assert(offsetof(PortHandOverMessage, port) == 28);
static_assert(sizeof(PidTextMessage) == 44);
static_assert(offsetof(PidTextMessage, descriptorCount) == 24);
static_assert(offsetof(PidTextMessage, text) == 28);
static_assert(sizeof(CheckInMessage) == 52);
static_assert(offsetof(CheckInMessage, port) == 28);
static_assert(offsetof(CheckInMessage, ndr) == 40);
static_assert(offsetof(CheckInMessage, processId) == 48);

inline constexpr uint32_t kBitsComplexCopySend = 0x80000013;

// Sends a PortHandOverMessage carrying a copy of `port` to `destination`. 15 when either is not open.
Status SendPortMessage(int32_t id, int port, int destination);
// Sends the text with its terminating zero as a PidTextMessage.
Status SendTextMessage(const std::string& text, int destination);

// Receives one message on `port` and answers its ports when it carries exactly `count` of them (the
// message is dropped otherwise and `ports` left empty). Answers 15 for a port that is not open, 1 for a
// count of 0, else the receive's status.
Status ReceivePorts(int port, const PeerIdentity& peer, int peerPidfd, size_t count,
                    std::vector<UniqueFd>& ports, int timeoutMs = kCheckInLimitMs);
// Receives one PidTextMessage and answers the texts of its block, read only within it: each up to its
// zero (the last up to the block's end). Answers the receive's status, or err::kReceiveInvalidData for a
// message without one block.
Status ReceiveTextMessage(int port, const PeerIdentity& peer, int peerPidfd, std::vector<std::string>& texts,
                          int timeoutMs = kCheckInLimitMs);
// A process id written as decimal text; none for anything else.
std::optional<int32_t> ParseProcessId(const std::string& text);

// The agent's process-id text: its process id in decimal, then, after the zero that ends it, the build
// identity that the agent carries (BuildIdentity()).
std::string ProcessIdText(int32_t processId);
struct CheckedInAgent {
    int32_t processId = 0;
    std::string buildIdentity; // "" when the text names none
};
// The process id and build identity of a process-id text's texts; none without a process id.
std::optional<CheckedInAgent> ReadProcessIdText(const std::vector<std::string>& texts);

// Reads a HostApi_CheckIn request: its port and process id; false when it is not one.
bool ReadHostApiCheckIn(const Message& request, UniqueFd& port, int32_t& processId);

} // namespace vell::agentlink
