// A message of the agent link as it crosses between the plug-in and the agent, independent of the
// transport that carries it: the body with the fixed byte layout of its message (the 24-byte header:
// bits, size, remote, local, voucher, id; then the NDR record and the fields at their offsets), the
// blocks of its out-of-line descriptors in order, and the port rights of its port descriptors in order.
//
// The message layer (the generated structs, the client stubs and the servers' demuxes of both families)
// reads and writes bodies; the transport moves them. A port right is an open descriptor of the
// transport (a connection to the peer's endpoint).
#pragma once

#include "base/error_codes.h"
#include "base/unique_fd.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace vell::link {

using Block = std::vector<uint8_t>;

struct Message {
    std::vector<uint8_t> body;
    std::vector<Block> blocks;
    std::vector<UniqueFd> ports;

    // The header's fields.
    uint32_t Bits() const { return Field<uint32_t>(0); }
    uint32_t Size() const { return Field<uint32_t>(4); }
    int32_t Id() const { return Field<int32_t>(20); }

    template <typename T>
    T Field(size_t offset) const {
        T value{};
        if (offset + sizeof(T) <= body.size())
            std::memcpy(&value, body.data() + offset, sizeof(T));
        return value;
    }
};

// The id of the notice that stands in the reply's place when the peer died before it answered.
inline constexpr int32_t kPeerDiedNoticeId = 71;

// A send right to a peer's server endpoint, as the calling thread uses it: each calling thread has its
// own reply channel, so several threads may call at once.
class IRequestChannel {
public:
    virtual ~IRequestChannel() = default;
    // Sends the request and waits, without a time limit, for its reply. Answers 0 with the reply (which
    // is the notice of id 71 when the peer died first), or the transport's status (0x10000003, invalid
    // destination, when the peer's endpoint is gone).
    virtual int32_t Call(const Message& request, Message& reply) = 0;
    // Sends a one-way message, answered by nothing.
    virtual int32_t Send(const Message& message) = 0;
};

// A family's server demux, run on the serving thread for each request: fills the reply and answers
// whether the request was handled (an unknown id is answered with -303).
using Demux = bool (*)(const Message& request, Message& reply);

} // namespace vell::link
