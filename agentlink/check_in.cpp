/*
 * Builds and reads the check-in messages. Outgoing ones are packed layouts copied into a Message's
 * body, with a duplicated port or a zero-terminated text block attached, and sent as one record.
 * Incoming ones are received against the peer's identity and pidfd, then checked for the expected
 * counts and layout before their ports, texts or process id are handed back. ProcessIdText and
 * ReadProcessIdText are the two ends of the agent's process-id text.
 */
#include "agentlink/check_in.h"

#include "agentlink/build_identity.h"
#include "agentlink/endpoints.h"

#include <fcntl.h>

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vell::agentlink {
namespace {

bool IsOpen(int fd) {
    // F_GETFD fails on a number that names no open descriptor, so a stale number is caught before
    // anything is sent or received.
    return fd >= 0 && ::fcntl(fd, F_GETFD) >= 0;
}

UniqueFd Copy(int fd) {
    // A close-on-exec duplicate, so the message owns a descriptor of its own and the caller keeps
    // theirs.
    return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

template <typename Layout>
void PutBody(Message& message, const Layout& layout) {
    // The body is exactly the layout's bytes, so Layout must be trivially copyable for the memcpy.
    message.body.resize(sizeof layout);
    std::memcpy(message.body.data(), &layout, sizeof layout);
}

} // namespace

Status SendPortMessage(int32_t id, int port, int destination) {
    if (!IsOpen(port) || !IsOpen(destination))
        return err::kLinkDeadPort;
    PortHandOverMessage layout{};
    layout.header = {kBitsComplexCopySend, sizeof layout, 0, 0, 0, id};
    layout.descriptorCount = 1;
    layout.port.disposition = kCopySend;
    Message message;
    PutBody(message, layout);
    message.ports.push_back(Copy(port));
    // A failed duplicate answers kLinkNoResources before anything is sent.
    if (!message.ports.back().Valid())
        return err::kLinkNoResources;
    return SendRecord(destination, message, 0);
}

Status SendTextMessage(const std::string& text, int destination) {
    if (!IsOpen(destination))
        return err::kLinkDeadPort;
    PidTextMessage layout{};
    layout.header = {kBitsComplexCopySend, sizeof layout, 0, 0, 0, 0};
    layout.descriptorCount = 1;
    layout.text.deallocate = 1;
    layout.text.copy = kVirtualCopy;
    layout.text.type = kOolDescriptorType;
    // The size counts the terminating zero: a text of 4 characters gives 5, matching the block
    // built below.
    layout.text.size = static_cast<uint32_t>(text.size() + 1);
    Message message;
    PutBody(message, layout);
    message.blocks.emplace_back(text.begin(), text.end());
    message.blocks.back().push_back(0);
    return SendRecord(destination, message, 0);
}

bool ReadHostApiCheckIn(const Message& request, UniqueFd& port, int32_t& processId) {
    // A check-in has a body of exactly 52 bytes, one port and no block; anything else is refused
    // before the layout is read.
    if (request.body.size() != sizeof(CheckInMessage) || request.ports.size() != 1 || !request.blocks.empty())
        return false;
    CheckInMessage layout;
    std::memcpy(&layout, request.body.data(), sizeof layout);
    if (layout.header.id != kHostApiCheckIn || layout.descriptorCount != 1 || layout.port.type != 0)
        return false;
    // The port is duplicated, so the request keeps its own descriptor, and a failed duplicate
    // answers false.
    port = Copy(request.ports[0].Get());
    processId = layout.processId;
    return port.Valid();
}

Status ReceivePorts(int port, const PeerIdentity& peer, int peerPidfd, size_t count,
                    std::vector<UniqueFd>& ports, int timeoutMs) {
    ports.clear();
    if (!IsOpen(port))
        return err::kLinkDeadPort;
    if (count == 0)
        return err::kLinkNoPort;
    ReceivedRecord record;
    VELL_RETURN_IF_ERROR(ReceiveRecord(port, peer, record, timeoutMs, peerPidfd));
    // A message with another number of ports is still consumed and 0 answered, with `ports` left
    // empty, so callers must check its size.
    if (record.message.ports.size() == count)
        ports = std::move(record.message.ports);
    return 0;
}

Status ReceiveTextMessage(int port, const PeerIdentity& peer, int peerPidfd, std::vector<std::string>& texts,
                          int timeoutMs) {
    texts.clear();
    if (!IsOpen(port))
        return err::kLinkDeadPort;
    ReceivedRecord record;
    VELL_RETURN_IF_ERROR(ReceiveRecord(port, peer, record, timeoutMs, peerPidfd));
    if (record.message.blocks.size() != 1)
        return err::kReceiveInvalidData;
    const Block& block = record.message.blocks[0];
    // Splits the block at each zero: "42", a zero, then the identity give two texts. A final zero
    // leaves no empty last text, an empty block gives none, and two zeros in a row give an empty
    // text.
    for (auto begin = block.begin(); begin != block.end();) {
        auto end = std::find(begin, block.end(), 0);
        texts.emplace_back(begin, end);
        begin = end == block.end() ? end : end + 1;
    }
    return 0;
}

std::optional<int32_t> ParseProcessId(const std::string& text) {
    int32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a leading minus, so value <= 0 rejects negatives and zero; trailing
    // characters such as "12x", or overflow, also give none.
    if (error != std::errc() || end != text.data() + text.size() || text.empty() || value <= 0)
        return std::nullopt;
    return value;
}

std::string ProcessIdText(int32_t processId) {
    std::string text = std::to_string(processId);
    // The zero separates the process id from the identity, so ReceiveTextMessage splits them into
    // two texts: process 1234 gives "1234", then the identity.
    text.push_back('\0');
    text += BuildIdentity();
    return text;
}

std::optional<CheckedInAgent> ReadProcessIdText(const std::vector<std::string>& texts) {
    std::optional<int32_t> processId = texts.empty() ? std::nullopt : ParseProcessId(texts[0]);
    if (!processId)
        return std::nullopt;
    // Without a second text the identity is empty; any texts beyond the second are ignored.
    return CheckedInAgent{*processId, texts.size() > 1 ? texts[1] : std::string()};
}

} // namespace vell::agentlink
