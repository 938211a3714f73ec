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
#include "base/status.h"
#include "base/unique_fd.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace vell::agentlink {

// Pages the transport mapped to hold a received block, unmapped when the last block that shares them
// goes, unless their holder hands them over (Release) to an owner that unmaps them itself. Pages mapped
// from a sealed memory file keep its descriptor, so that the same file can be handed on to a peer
// instead of a copy of its bytes.
class BlockMapping {
public:
    using Unmap = void (*)(void* address, size_t length) noexcept;
    BlockMapping(void* address, size_t length, Unmap unmap) noexcept
        : address_(address), length_(length), unmap_(unmap) {}
    using Discard = void (*)(void* address, size_t length) noexcept;
    // `discard` drops pages of the mapping from this process (they are read again from the file when
    // touched), so that bytes copied out need not stay resident twice.
    BlockMapping(void* address, size_t length, Unmap unmap, UniqueFd sealedFile, Discard discard) noexcept
        : address_(address), length_(length), unmap_(unmap), sealedFile_(std::move(sealedFile)),
          discard_(discard) {}
    ~BlockMapping() {
        if (address_ != nullptr)
            unmap_(address_, length_);
    }
    BlockMapping(const BlockMapping&) = delete;
    BlockMapping& operator=(const BlockMapping&) = delete;

    void* Address() const { return address_; }
    size_t Length() const { return length_; }
    // The descriptor of the sealed memory file the pages map, or -1.
    int SealedFile() const { return sealedFile_.Get(); }
    // Drops the whole pages of [address, address + length) inside the mapping from this process, where
    // the mapping can.
    void DiscardPages(const void* address, size_t length) const noexcept {
        if (discard_ != nullptr)
            discard_(const_cast<void*>(address), length);
    }
    // The pages are now their new owner's; nothing may read them through this mapping's blocks again.
    void Release() noexcept { address_ = nullptr; }
    // Hands the sealed file's descriptor out to an owner that closes it.
    UniqueFd ReleaseSealedFile() noexcept { return std::move(sealedFile_); }

private:
    void* address_;
    size_t length_;
    Unmap unmap_;
    UniqueFd sealedFile_;
    Discard discard_ = nullptr;
};

// The bytes of one block of a message. Usually the block's own; a request's large block may borrow the
// caller's bytes, which outlive its sending (a copy of such a block owns its bytes), and a received
// large block may be the pages of the memfd it came in, mapped read-only instead of copied. Changing the
// bytes of a block that does not own them makes them its own first.
class Block {
public:
    Block() = default;
    Block(std::initializer_list<uint8_t> bytes) : owned_(bytes) {}
    explicit Block(size_t size, uint8_t value = 0) : owned_(size, value) {}
    template <std::input_iterator Iterator>
    Block(Iterator first, Iterator last) : owned_(first, last) {}
    Block(std::vector<uint8_t> bytes) noexcept : owned_(std::move(bytes)) {}

    Block(const Block& other)
        : owned_(other.IsView() && !other.mapping_ ? std::vector<uint8_t>(other.begin(), other.end())
                                                   : other.owned_),
          mapping_(other.mapping_), view_(other.mapping_ ? other.view_ : nullptr),
          viewSize_(other.mapping_ ? other.viewSize_ : 0) {}
    Block& operator=(const Block& other) {
        if (this != &other)
            *this = Block(other);
        return *this;
    }
    Block(Block&& other) noexcept
        : owned_(std::move(other.owned_)), mapping_(std::move(other.mapping_)),
          view_(std::exchange(other.view_, nullptr)), viewSize_(std::exchange(other.viewSize_, 0)) {}
    Block& operator=(Block&& other) noexcept {
        owned_ = std::move(other.owned_);
        mapping_ = std::move(other.mapping_);
        view_ = std::exchange(other.view_, nullptr);
        viewSize_ = std::exchange(other.viewSize_, 0);
        return *this;
    }

    // A block of the caller's bytes, not copied: they must outlive every use of the block.
    static Block Borrowed(std::span<const uint8_t> bytes) {
        Block block;
        block.view_ = bytes.data();
        block.viewSize_ = bytes.size();
        return block;
    }
    // A block of mapped pages, shared by the block and its copies.
    static Block Mapped(std::shared_ptr<BlockMapping> mapping, size_t size) {
        Block block;
        block.view_ = static_cast<const uint8_t*>(mapping->Address());
        block.viewSize_ = size;
        block.mapping_ = std::move(mapping);
        return block;
    }

    // The mapping that holds the bytes when nothing but this block shares it, else null.
    BlockMapping* SoleMapping() const {
        return mapping_ && mapping_.use_count() == 1 ? mapping_.get() : nullptr;
    }
    // The descriptor of the sealed memory file whose whole contents the block is, or -1.
    int SealedFile() const {
        return mapping_ && view_ == mapping_->Address() && viewSize_ == mapping_->Length()
                   ? mapping_->SealedFile()
                   : -1;
    }

    // Copies the first `size` bytes out; pages of a mapping that nothing else shares are dropped from
    // this process as they are copied, so that the bytes are not resident twice.
    void CopyOut(void* into, size_t size) const noexcept {
        constexpr size_t kPiece = size_t{4} << 20;
        auto* target = static_cast<uint8_t*>(into);
        const BlockMapping* sole = SoleMapping();
        for (size_t done = 0; done < size; done += kPiece) {
            const size_t piece = std::min(kPiece, size - done);
            std::memcpy(target + done, data() + done, piece);
            if (sole != nullptr)
                sole->DiscardPages(data() + done, piece);
        }
    }

    const uint8_t* data() const { return IsView() ? view_ : owned_.data(); }
    uint8_t* data() { return Own().data(); }
    size_t size() const { return IsView() ? viewSize_ : owned_.size(); }
    bool empty() const { return size() == 0; }
    const uint8_t* begin() const { return data(); }
    const uint8_t* end() const { return data() + size(); }
    uint8_t back() const { return data()[size() - 1]; }

    void clear() { *this = Block(); }
    void resize(size_t size, uint8_t value = 0) { Own().resize(size, value); }
    void push_back(uint8_t byte) { Own().push_back(byte); }
    template <std::input_iterator Iterator>
    void assign(Iterator first, Iterator last) {
        *this = Block(first, last);
    }

    friend bool operator==(const Block& a, const Block& b) {
        return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
    }

private:
    bool IsView() const { return view_ != nullptr || mapping_ != nullptr; }
    std::vector<uint8_t>& Own() {
        if (IsView()) {
            std::vector<uint8_t> bytes(begin(), end());
            *this = Block(std::move(bytes));
        }
        return owned_;
    }

    std::vector<uint8_t> owned_;
    std::shared_ptr<BlockMapping> mapping_;
    const uint8_t* view_ = nullptr;
    size_t viewSize_ = 0;
};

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
    virtual Status Call(const Message& request, Message& reply) = 0;
    // Sends a one-way message, answered by nothing.
    virtual Status Send(const Message& message) = 0;
};

// A family's server demux, run on the serving thread for each request: fills the reply and answers
// whether the request was handled (an unknown id is answered with -303).
using Demux = bool (*)(const Message& request, Message& reply);

} // namespace vell::agentlink
