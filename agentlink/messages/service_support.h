// Pieces that the plug-in's host-API service (the generated routines) uses to hand the blocks of a
// request to the host and to make the blocks of its answers.
#pragma once

#include "agentlink/link_message.h"
#include "agentlink/messages/framing.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace vell::agentlink {

// A block's elements in storage of their own type.
template <typename T>
std::vector<T> ElementsOf(const Block& block) {
    std::vector<T> elements(block.size() / sizeof(T));
    if (!elements.empty())
        std::memcpy(elements.data(), block.data(), elements.size() * sizeof(T));
    return elements;
}

// A text that the host reads up to its zero: the block must end with a zero element, so that nothing
// past the block is read. An empty block stands for no text (a null pointer).
template <typename T>
bool EndsWithZero(const std::vector<T>& elements) {
    return elements.empty() || elements.back() == T{0};
}

inline bool EndsWithZero(const Block& block) {
    return block.empty() || block.back() == 0;
}

// The address of a block's first element, never null (the host may refuse a null pointer even for no
// elements).
template <typename T>
const T* ElementsOrEmpty(const std::vector<T>& elements) {
    static const T kNone{};
    return elements.empty() ? &kNone : elements.data();
}

inline const uint8_t* ElementsOrEmpty(const Block& block) {
    static const uint8_t kNone{};
    return block.empty() ? &kNone : block.data();
}

// Adds the block as a stream of the binary data, as FM_BinaryData_Add does with the same arguments; a
// block whose pages the transport mapped, shared with nothing else, is handed over to the host, which
// keeps those pages instead of a copy of them.
int16_t AddStreamHandingOver(HostBinaryData* self, const HostQuadChar* dataType, uint32_t amount,
                             const void* buffer, HostExceptionRecord* err, const Block& block);

// The stream's bytes as the sealed memory file the host holds them in, when the range asked for is the
// whole stream and it is too large to travel inline: the file is handed to the agent instead of a copy
// of its bytes. An empty block otherwise.
Block SealedStreamBlock(const HostBinaryData* self, int32_t index, uint32_t offset, uint32_t amount);

// A fresh zero-filled buffer of `count` elements for an answer; false when it would exceed
// kMaxBlockBytes or memory is short.
template <typename T>
bool AllocateElements(uint64_t count, std::vector<T>& elements) {
    if (count > kMaxBlockBytes / sizeof(T))
        return false;
    try {
        elements.assign(static_cast<size_t>(count), T{});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// The bytes of an answer's buffer as the reply's block.
template <typename T>
Block BlockOf(const std::vector<T>& elements) {
    Block block(elements.size() * sizeof(T));
    if (!block.empty())
        std::memcpy(block.data(), elements.data(), block.size());
    return block;
}

inline Block BlockOf(std::vector<uint8_t>&& elements) {
    return std::move(elements);
}

} // namespace vell::agentlink
