/*
 * Builds and checks the fixed-layout messages of the agent link. On the client side, BeginRequest
 * lays out a zeroed request and PutBlock, BlockArgument::Put and PutPort add out-of-line data;
 * CheckSimpleReply or CheckComplexReply then judges the answer. On the server side, BeginReply
 * pre-fills a 36-byte error-shaped reply, which a stub turns into an error with SetErrorReply or
 * into a success with SetSuccessReply plus PutReplyBlock; CheckRequestShape, CheckRequestBlock and
 * CheckRequestPort judge the request first. A descriptor in the body and the entry in
 * Message::blocks or Message::ports are tied only by their order, so descriptors and Put calls
 * must be made in the same order.
 */
#include "agentlink/messages/framing.h"

#include <utility>

namespace vell::agentlink {
namespace {

// Read answers zero outside the body, so the header of a body shorter than 24 bytes reads as all
// zeros.
MessageHeader HeaderOf(const Message& message) {
    return Read<MessageHeader>(message, 0);
}

bool IsComplex(const Message& message) {
    return (HeaderOf(message).bits & kComplexBit) != 0;
}

// The header's size must be the body's: a body that says otherwise is malformed.
bool SizeIsConsistent(const Message& message) {
    // For example, a body of 40 bytes whose header says 36 fails; the length test comes first so
    // that a short body is never judged by a zero header.
    return message.body.size() >= sizeof(MessageHeader) && HeaderOf(message).size == message.body.size();
}

// The address stays 0 because it means nothing in the other process.
OolDescriptor MakeOolDescriptor(size_t bytes, bool deallocate) {
    OolDescriptor descriptor{};
    descriptor.deallocate = deallocate ? 1 : 0;
    descriptor.copy = kVirtualCopy;
    descriptor.type = kOolDescriptorType;
    descriptor.size = static_cast<uint32_t>(bytes);
    return descriptor;
}

// The steps of the reply check that come before the reply's kind: the peer's death and the id.
int32_t CheckReplyId(const Message& reply, int32_t requestId) {
    // A body shorter than the header cannot even hold an id.
    if (reply.body.size() < sizeof(MessageHeader))
        return err::kLinkTypeError;
    // The death notice is tested before the id, so it is not reported as a mismatched id.
    if (reply.Id() == kPeerDiedNoticeId)
        return err::kLinkServerDied;
    // For example, a request with id 14500 needs a reply with id 14600.
    if (reply.Id() != requestId + kReplyIdOffset)
        return err::kLinkReplyIdMismatch;
    return 0;
}

// A 36-byte error reply: its RetCode, which must not be 0.
int32_t ErrorReplyStatus(const Message& reply) {
    const int32_t status = Read<int32_t>(reply, kRetCodeOffset);
    // An error reply's RetCode of 0 would pass as success, so it is refused as malformed.
    return status != 0 ? status : err::kLinkTypeError;
}

} // namespace

void BeginRequest(Message& request, int32_t id, uint32_t size, bool expectsReply, size_t ndrOffset,
                  uint32_t descriptorCount) {
    // assign zeroes the whole body, and the blocks and ports are cleared so that a reused Message
    // carries nothing from before.
    request.body.assign(size, 0);
    request.blocks.clear();
    request.ports.clear();
    MessageHeader head{};
    head.bits = kRequestBits | (descriptorCount > 0 ? kComplexBit : 0);
    head.size = size;
    head.localPort = expectsReply ? kNamedReplyPort : 0;
    head.id = id;
    Write(request, 0, head);
    // A complex request holds its descriptor count at 24, where a simple one holds its NDR record.
    if (descriptorCount > 0)
        Write(request, 24, descriptorCount);
    // A header-only request has no room for the NDR record and gets none.
    if (size > sizeof(MessageHeader))
        Write(request, ndrOffset, kNdrRecord);
}

void PutBlock(Message& request, size_t offset, const void* data, size_t bytes) {
    Write(request, offset, MakeOolDescriptor(bytes, false));
    const auto* first = static_cast<const uint8_t*>(data);
    const size_t size = data != nullptr ? bytes : 0;
    // A large block travels in a memfd that is filled from the caller's bytes when the request is sent:
    // copying them into the request first would hold them twice.
    if (size > kMaxInlineBlockBytes)
        request.blocks.push_back(Block::Borrowed({first, size}));
    else
        request.blocks.emplace_back(first, first + size);
}

void BlockArgument::Put(Message& request, size_t offset) && {
    if (!handedIn_) {
        PutBlock(request, offset, bytes_.data(), bytes_.size());
        return;
    }
    // The handed-in block is moved into the request; Put is rvalue-qualified because it consumes
    // the argument.
    Write(request, offset, MakeOolDescriptor(block_.size(), false));
    request.blocks.push_back(std::move(block_));
}

void PutPort(Message& request, size_t offset, UniqueFd port) {
    PortDescriptor descriptor{};
    // A port is sent as copy-send; CheckRequestPort on the other side accepts both copy-send and
    // move-send.
    descriptor.disposition = kCopySend;
    descriptor.type = kPortDescriptorType;
    Write(request, offset, descriptor);
    request.ports.push_back(std::move(port));
}

int32_t CheckSimpleReply(const Message& reply, int32_t requestId, uint32_t expectedSize) {
    if (int32_t status = CheckReplyId(reply, requestId); status != 0)
        return status;
    // A simple reply must carry no complex bit, no blocks and no ports, whatever its size.
    if (IsComplex(reply) || !SizeIsConsistent(reply) || !reply.blocks.empty() || !reply.ports.empty())
        return err::kLinkTypeError;
    // With an expectedSize of 40, a 36-byte reply answers its error status, a 40-byte reply
    // answers its RetCode, and any other size answers kLinkTypeError.
    if (reply.body.size() == kErrorReplySize)
        return ErrorReplyStatus(reply);
    if (reply.body.size() == expectedSize)
        return Read<int32_t>(reply, kRetCodeOffset);
    return err::kLinkTypeError;
}

int32_t CheckComplexReply(const Message& reply, int32_t requestId, uint32_t expectedSize, size_t countOffset,
                          size_t maxBytes) {
    if (int32_t status = CheckReplyId(reply, requestId); status != 0)
        return status;
    if (!SizeIsConsistent(reply) || !reply.ports.empty())
        return err::kLinkTypeError;
    // A reply without the complex bit can only be a valid error reply, with no blocks.
    if (!IsComplex(reply))
        return reply.body.size() == kErrorReplySize && reply.blocks.empty() ? ErrorReplyStatus(reply)
                                                                            : err::kLinkTypeError;
    // A valid complex reply carries exactly one descriptor (the count at 24) and exactly one
    // block.
    if (reply.body.size() != expectedSize || Read<uint32_t>(reply, 24) != 1 || reply.blocks.size() != 1)
        return err::kLinkTypeError;
    const auto descriptor = Read<OolDescriptor>(reply, kDescriptorsOffset);
    const size_t bytes = reply.blocks[0].size();
    // The descriptor, the block and the count slot must agree: a 100-byte block needs descriptor
    // size 100 and 100 in the count slot, and no more than maxBytes.
    if (descriptor.type != kOolDescriptorType || descriptor.size != bytes || bytes > maxBytes ||
        Read<uint32_t>(reply, countOffset) != bytes)
        return err::kLinkTypeError;
    return 0;
}

void BeginReply(const Message& request, Message& reply) {
    // The reply starts out shaped as an error reply with RetCode 0; each stub then reshapes it
    // with SetErrorReply or SetSuccessReply.
    reply.body.assign(kErrorReplySize, 0);
    reply.blocks.clear();
    reply.ports.clear();
    MessageHeader head{};
    head.bits = kReplyBits;
    head.size = kErrorReplySize;
    // The reply is addressed to the port that the request named in its local-port field.
    head.remotePort = HeaderOf(request).localPort;
    head.id = request.Id() + kReplyIdOffset;
    Write(reply, 0, head);
    Write(reply, kNdrOffset, kNdrRecord);
}

void SetErrorReply(Message& reply, int32_t status) {
    // The header keeps the remote port and id from BeginReply; blocks or ports a stub had already
    // added are dropped.
    auto head = HeaderOf(reply);
    head.bits &= ~kComplexBit;
    head.size = kErrorReplySize;
    reply.body.assign(kErrorReplySize, 0);
    reply.blocks.clear();
    reply.ports.clear();
    Write(reply, 0, head);
    Write(reply, kNdrOffset, kNdrRecord);
    Write(reply, kRetCodeOffset, status);
}

void SetSuccessReply(Message& reply, uint32_t size, bool complex) {
    auto head = HeaderOf(reply);
    head.size = size;
    head.bits = complex ? (head.bits | kComplexBit) : (head.bits & ~kComplexBit);
    // The body is zeroed again, but blocks and ports stay, so PutReplyBlock is called after this,
    // not before.
    reply.body.assign(size, 0);
    Write(reply, 0, head);
    if (complex) {
        // The count of 1 sits at 24 and the single descriptor takes bytes 28 to 43, so the NDR
        // record follows at 44.
        Write(reply, 24, uint32_t{1});
        Write(reply, kDescriptorsOffset + sizeof(OolDescriptor), kNdrRecord);
    } else {
        Write(reply, kNdrOffset, kNdrRecord);
        Write(reply, kRetCodeOffset, int32_t{0});
    }
}

void PutReplyBlock(Message& reply, Block block) {
    // Unlike a request's block, a reply's block is deallocated on send.
    Write(reply, kDescriptorsOffset, MakeOolDescriptor(block.size(), true));
    reply.blocks.push_back(std::move(block));
}

int32_t CheckRequestShape(const Message& request, uint32_t size, bool complex, size_t blockCount,
                          size_t portCount) {
    // A header size that disagrees with the body is refused before the expected size and complex
    // flag are compared.
    if (!SizeIsConsistent(request) || request.body.size() != size || IsComplex(request) != complex)
        return err::kLinkBadArguments;
    if (request.blocks.size() != blockCount || request.ports.size() != portCount)
        return err::kLinkBadArguments;
    // In a complex request the count at 24 must equal the blocks plus the ports that arrived.
    if (complex && Read<uint32_t>(request, 24) != blockCount + portCount)
        return err::kLinkBadArguments;
    return 0;
}

int32_t CheckRequestBlock(const Message& request, size_t offset, size_t index, uint32_t count,
                          size_t elementSize) {
    const auto descriptor = Read<OolDescriptor>(request, offset);
    // The index is checked against the blocks that arrived before any block is read.
    if (index >= request.blocks.size() || descriptor.type != kOolDescriptorType)
        return err::kLinkTypeError;
    const size_t bytes = request.blocks[index].size();
    // For example, a count of 3 with 4-byte elements needs exactly 12 bytes; 13 bytes fails the
    // remainder test.
    if (descriptor.size != bytes || bytes % elementSize != 0 || bytes / elementSize != count)
        return err::kLinkTypeError;
    return 0;
}

int32_t CheckRequestPort(const Message& request, size_t offset, size_t index) {
    const auto descriptor = Read<PortDescriptor>(request, offset);
    // The port must be a valid descriptor that arrived as move-send or copy-send.
    if (index >= request.ports.size() || !request.ports[index].Valid() ||
        descriptor.type != kPortDescriptorType ||
        (descriptor.disposition != kMoveSend && descriptor.disposition != kCopySend))
        return err::kLinkTypeError;
    return 0;
}

} // namespace vell::agentlink
