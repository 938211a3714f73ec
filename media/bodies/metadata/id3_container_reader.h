// An MP3 stored in a container field, read by the ID3 module straight from the container's bytes: a
// reader of one stream of the host's binary data. A host read that fails ends the data for the reads by
// position (the reader then stands at its end and answers no bytes) and answers no bytes for a read at an
// offset; it never stops the process.
#pragma once

#include "hostapi/types.h"
#include "media/id3/id3_tags.h"

#include <cstdint>

namespace vell::bodies {

class KVSID3ContainerReader : public id3::ID3ByteSource {
public:
    static constexpr uint32_t kReadCharAtEnd = 0xFFFF8000u;
    static constexpr uint32_t kPeekCharAtEnd = 0xFFFF;
    static constexpr uint32_t kSkipPieceSize = 1024;

    KVSID3ContainerReader() = default;
    KVSID3ContainerReader(const KVSID3ContainerReader&) = delete;
    KVSID3ContainerReader& operator=(const KVSID3ContainerReader&) = delete;

    // Position 0 at the start of the stream, size := its size. A non-empty stream's last byte is read
    // as a probe: answers the host's status of that read (0 for an empty stream).
    int16_t Open(const HostBinaryData* binaryData, uint32_t streamIndex);

    uint32_t BeginningPosition() const { return 0; }
    uint32_t EndPosition() const { return size_; }
    uint32_t CurrentPosition() const { return position_; }
    void SetCurrentPosition(uint32_t position) { position_ = position; }
    // The next byte; kReadCharAtEnd at the end.
    uint32_t ReadChar();
    // The byte at the position, which does not move; kPeekCharAtEnd at the end.
    uint32_t PeekChar();
    // Reads up to count bytes (no more than remain) and moves past them; answers the count read.
    uint32_t ReadChars(uint8_t* buffer, uint32_t count);
    // Skips up to count bytes in pieces of at most 1024; answers the count skipped.
    uint32_t SkipChars(uint32_t count);
    // The size minus the position; 0 when the position lies beyond the size.
    uint32_t RemainingBytes() const { return position_ < size_ ? size_ - position_ : 0; }
    bool AtEnd() const { return position_ >= size_; }

    // The module's source: reads at an offset, which leave the position where it was.
    uint64_t Size() const override { return size_; }
    size_t ReadAt(uint64_t offset, std::span<uint8_t> into) override;

private:
    bool Read(uint32_t offset, uint32_t count, void* buffer) const;

    const HostBinaryData* binaryData_ = nullptr;
    uint32_t size_ = 0;
    uint32_t position_ = 0;
    uint32_t streamIndex_ = 0;
};

} // namespace vell::bodies
