// The framing that both message families of the agent link share: the 24-byte header, the NDR record,
// the descriptors of complex messages, the error reply, the status codes of the framing, and the checks
// that the client stubs make on a reply and the server stubs on a request.
//
// Both processes are 64-bit builds, so every message has the one layout of the 64-bit view: an
// out-of-line descriptor takes 16 bytes. A block's bytes travel in Message::blocks (the descriptor's
// address means nothing in the other process and is written as 0); a port right travels in
// Message::ports.
#pragma once

#include "agentlink/agent_object_handle.h"
#include "agentlink/link_message.h"
#include "base/error_codes.h"
#include "hostapi/types.h"
#ifndef _WIN32
#include "agentlink/transport.h"
#endif

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>
#include <vector>

namespace vell::agentlink {

// Header bits: a request copies the destination as a send right and makes the reply right a send-once
// right; a reply moves the send-once right it received. Complex messages add kComplexBit.
inline constexpr uint32_t kRequestBits = 0x1513;
inline constexpr uint32_t kReplyBits = 0x12;
inline constexpr uint32_t kComplexBit = 0x80000000;
// The local-port field of a request that expects a reply (a one-way request names none: 0).
inline constexpr uint32_t kNamedReplyPort = 1;
// A reply's id is its request's id plus this.
inline constexpr int32_t kReplyIdOffset = 100;

// The framing's statuses: err::kLinkTypeError (a malformed reply, or a block that disagrees),
// err::kLinkReplyIdMismatch (a reply id that is not the request's id + 100), err::kLinkUnknownId (no
// routine for the id), err::kLinkBadArguments (wrong size, complex flag or descriptor count),
// err::kLinkNoReply (a request answered by nothing), err::kLinkServerDied (the peer died before it
// answered) and err::kLinkNoResources (a block that cannot be allocated, the kernel's "resource
// shortage").

// The largest block either side allocates on the other's word: a count or length beyond it is treated
// as a block that cannot be allocated. It is the largest block the link carries: the records' limit of
// the sockets' link (transport.h), 1 GiB over the Windows RPC runtime.
#ifdef _WIN32
inline constexpr size_t kMaxBlockBytes = size_t{1} << 30;
#else
inline constexpr size_t kMaxBlockBytes = kMaxBlockSize;
#endif

#pragma pack(push, 1)

struct MessageHeader {
    uint32_t bits;
    uint32_t size;
    uint32_t remotePort;
    uint32_t localPort;
    uint32_t voucher;
    int32_t id;
};

// Little-endian integers, ASCII characters, IEEE floats.
struct NdrRecord {
    uint8_t bytes[8];
};

struct OolDescriptor {
    uint64_t address;
    uint8_t deallocate;
    uint8_t copy;
    uint8_t reserved;
    uint8_t type;
    uint32_t size;
};

struct PortDescriptor {
    uint32_t name;
    uint32_t reserved1;
    uint16_t reserved2;
    uint8_t disposition;
    uint8_t type;
};

// The answer of a request that failed its check or whose routine failed.
struct ErrorReply {
    MessageHeader head;
    NdrRecord ndr;
    int32_t RetCode;
};

#pragma pack(pop)

static_assert(sizeof(MessageHeader) == 24);
static_assert(offsetof(MessageHeader, bits) == 0);
static_assert(offsetof(MessageHeader, size) == 4);
static_assert(offsetof(MessageHeader, remotePort) == 8);
static_assert(offsetof(MessageHeader, localPort) == 12);
static_assert(offsetof(MessageHeader, voucher) == 16);
static_assert(offsetof(MessageHeader, id) == 20);
static_assert(sizeof(NdrRecord) == 8);
static_assert(sizeof(OolDescriptor) == 16);
static_assert(offsetof(OolDescriptor, address) == 0);
static_assert(offsetof(OolDescriptor, deallocate) == 8);
static_assert(offsetof(OolDescriptor, copy) == 9);
static_assert(offsetof(OolDescriptor, type) == 11);
static_assert(offsetof(OolDescriptor, size) == 12);
static_assert(sizeof(PortDescriptor) == 12);
static_assert(offsetof(PortDescriptor, disposition) == 10);
static_assert(offsetof(PortDescriptor, type) == 11);
static_assert(sizeof(ErrorReply) == 36);
static_assert(offsetof(ErrorReply, ndr) == 24);
static_assert(offsetof(ErrorReply, RetCode) == 32);
static_assert(sizeof(HostExceptionRecord) == 8);

inline constexpr NdrRecord kNdrRecord{{0, 0, 0, 0, 1, 0, 0, 0}};
inline constexpr uint32_t kErrorReplySize = sizeof(ErrorReply);
// Offsets common to every message.
inline constexpr size_t kNdrOffset = 24;         // simple messages
inline constexpr size_t kRetCodeOffset = 32;     // simple replies
inline constexpr size_t kDescriptorsOffset = 28; // complex messages: count at 24, descriptors from 28

inline constexpr uint8_t kOolDescriptorType = 1;
inline constexpr uint8_t kPortDescriptorType = 0;
inline constexpr uint8_t kVirtualCopy = 1;
inline constexpr uint8_t kMoveSend = 17; // how a port right arrives
inline constexpr uint8_t kCopySend = 19; // how a port right is sent

// Reads or writes a value at an offset of a message body; reads outside the body answer zero, writes
// outside it are dropped.
template <typename T>
T Read(const Message& message, size_t offset) {
    return message.Field<T>(offset);
}

template <typename T>
void Write(Message& message, size_t offset, const T& value) {
    if (offset + sizeof(T) <= message.body.size())
        std::memcpy(message.body.data() + offset, &value, sizeof(T));
}

// ---- Client side ----

// Starts a request of the given size: header (bits, size, local port, id) and, when the request has
// arguments, the NDR record at ndrOffset. A complex request gets its descriptor count.
void BeginRequest(Message& request, int32_t id, uint32_t size, bool expectsReply, size_t ndrOffset,
                  uint32_t descriptorCount);
// Puts an out-of-line block into the request: its descriptor at offset and its bytes as the next block.
// The sender keeps its own copy (no deallocation on send). A block too large to travel inline borrows
// the bytes, which must stay as they are until the request is sent.
void PutBlock(Message& request, size_t offset, const void* data, size_t bytes);

// A block argument of a request: the caller's bytes, borrowed as PutBlock borrows them, or a block handed
// in whole, which travels as it is (a block of a sealed memory file's pages travels as that file).
class BlockArgument {
public:
    BlockArgument(std::span<const uint8_t> bytes) noexcept : bytes_(bytes) {}
    BlockArgument(const std::vector<uint8_t>& bytes) noexcept : bytes_(bytes) {}
    BlockArgument(Block block) noexcept : block_(std::move(block)), handedIn_(true) {}

    size_t size() const { return handedIn_ ? block_.size() : bytes_.size(); }
    const uint8_t* data() const { return handedIn_ ? std::as_const(block_).data() : bytes_.data(); }
    operator std::span<const uint8_t>() const { return {data(), size()}; }
    // Puts the block into the request as PutBlock does.
    void Put(Message& request, size_t offset) &&;

private:
    std::span<const uint8_t> bytes_;
    Block block_;
    bool handedIn_ = false;
};
// Puts a port right into the request: its descriptor at offset and the descriptor itself.
void PutPort(Message& request, size_t offset, UniqueFd port);

// The reply check of a message whose valid reply is simple and expectedSize long: 0, the reply's
// RetCode, or a status of the framing.
int32_t CheckSimpleReply(const Message& reply, int32_t requestId, uint32_t expectedSize);
// The reply check of a message whose valid reply is complex with one block: also checks that the count
// slot at countOffset gives the block's length in bytes, and that the block is no longer than maxBytes.
int32_t CheckComplexReply(const Message& reply, int32_t requestId, uint32_t expectedSize, size_t countOffset,
                          size_t maxBytes);

// ---- Server side ----

// The reply header from the request (reply bits, remote = the request's reply port, size 36, id + 100),
// the NDR record and RetCode 0.
void BeginReply(const Message& request, Message& reply);
// Makes the reply the 36-byte ErrorReply with the status.
void SetErrorReply(Message& reply, int32_t status);

// The server stub of the request's id in a family's table of stubs by id (from `first`); none outside it.
template <class Stub, size_t N>
Stub StubById(const Stub (&stubs)[N], int32_t first, const Message& request) {
    const int32_t id = request.Id();
    if (id < first || id - first >= static_cast<int32_t>(N))
        return nullptr;
    return stubs[id - first];
}

// A family's demux: runs the stub of the request's id with the arguments (-303 for an id without one)
// and answers whether the request was handled.
template <class Stub, size_t N, class... Arguments>
bool ServeById(const Stub (&stubs)[N], int32_t first, const Message& request, Message& reply,
               const Arguments&... arguments) {
    BeginReply(request, reply);
    Stub stub = StubById(stubs, first, request);
    if (stub == nullptr) {
        SetErrorReply(reply, err::kLinkUnknownId);
        return false;
    }
    stub(request, reply, arguments...);
    return true;
}
// Makes the reply a success of the given size: simple (NDR record, RetCode 0) or complex (descriptor
// count 1, NDR record at 44, no RetCode); the outputs follow.
void SetSuccessReply(Message& reply, uint32_t size, bool complex);
// Puts the block of a complex reply: its descriptor at offset 28 (deallocated on send) and its bytes.
void PutReplyBlock(Message& reply, Block block);

// The shape check of a request: its size, complex flag, descriptor count and the blocks and ports that
// came with it (-304 otherwise).
int32_t CheckRequestShape(const Message& request, uint32_t size, bool complex, size_t blockCount,
                          size_t portCount);
// The check of the block of the out-of-line descriptor at offset, the index-th block of the request: an
// out-of-line descriptor whose size is the block's, and a block that holds exactly `count` elements of
// elementSize bytes (-300 otherwise).
int32_t CheckRequestBlock(const Message& request, size_t offset, size_t index, uint32_t count,
                          size_t elementSize);
// The check of the port descriptor at offset, the index-th port of the request (-300 otherwise).
int32_t CheckRequestPort(const Message& request, size_t offset, size_t index);

} // namespace vell::agentlink
