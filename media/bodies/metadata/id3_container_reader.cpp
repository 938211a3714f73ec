/*
 * Implements the container reader. Open checks a stream by reading its last byte. The positioned
 * reads (ReadChars, and ReadChar, PeekChar and SkipChars built on it) move position_ through the
 * private Read. ReadAt serves the ID3 module by offset and leaves position_ alone. Every host read
 * catches HostError, so a failing host becomes a failed read rather than an exception.
 */
#include "media/bodies/metadata/id3_container_reader.h"

#include "hostapi/host.h"

#include <algorithm>
#include <array>

namespace vell::bodies {

int16_t KVSID3ContainerReader::Open(const HostBinaryData* binaryData, uint32_t streamIndex) {
    // The state is reset before any check, so a failed or null open leaves a reader of size 0 that
    // answers no bytes.
    binaryData_ = nullptr;
    size_ = position_ = 0;
    streamIndex_ = streamIndex;
    if (!binaryData)
        return kHostStatusInvalid;
    int16_t status = kHostStatusNoError;
    try {
        host::ConstBinaryDataRef data(binaryData);
        const uint32_t size = data.GetSize(static_cast<int32_t>(streamIndex));
        if (size > 0) {
            uint8_t probe = 0;
            // Reading the last byte proves the whole stream reachable before the size is taken;
            // for example, size 10 probes offset 9.
            status = data.GetData(static_cast<int32_t>(streamIndex), size - 1, 1, &probe);
        }
        if (status == kHostStatusNoError) {
            binaryData_ = binaryData;
            size_ = size;
        }
    } catch (const host::HostError&) {
        status = kHostStatusInvalid;
    }
    return status;
}

bool KVSID3ContainerReader::Read(uint32_t offset, uint32_t count, void* buffer) const {
    if (!binaryData_)
        return false;
    try {
        return host::ConstBinaryDataRef(binaryData_)
                   .GetData(static_cast<int32_t>(streamIndex_), offset, count, buffer) == kHostStatusNoError;
    } catch (const host::HostError&) {
        return false;
    }
}

uint32_t KVSID3ContainerReader::ReadChars(uint8_t* buffer, uint32_t count) {
    count = std::min(count, RemainingBytes());
    if (count == 0)
        return 0;
    if (!Read(position_, count, buffer)) {
        // Moving to the size makes AtEnd true, so every later positioned read answers nothing
        // rather than retrying the host.
        position_ = size_; // the data ends here
        return 0;
    }
    position_ += count;
    return count;
}

uint32_t KVSID3ContainerReader::ReadChar() {
    uint8_t byte = 0;
    return ReadChars(&byte, 1) == 1 ? byte : kReadCharAtEnd;
}

uint32_t KVSID3ContainerReader::PeekChar() {
    const uint32_t position = position_;
    uint8_t byte = 0;
    if (ReadChars(&byte, 1) != 1)
        return kPeekCharAtEnd;
    // The position is restored only on success; a failed read has already moved it to the end,
    // where it stays.
    position_ = position;
    return byte;
}

uint32_t KVSID3ContainerReader::SkipChars(uint32_t count) {
    std::array<uint8_t, kSkipPieceSize> scratch;
    uint32_t skipped = 0;
    while (skipped < count && !AtEnd()) {
        const uint32_t got = ReadChars(scratch.data(), std::min<uint32_t>(count - skipped, kSkipPieceSize));
        if (got == 0)
            break;
        skipped += got;
    }
    return skipped;
}

size_t KVSID3ContainerReader::ReadAt(uint64_t offset, std::span<uint8_t> into) {
    if (offset >= size_)
        return 0;
    // The read is cut to what lies past the offset: size 10, offset 8 and a 4-byte span read 2
    // bytes.
    const auto count = static_cast<uint32_t>(std::min<uint64_t>(into.size(), size_ - offset));
    return Read(static_cast<uint32_t>(offset), count, into.data()) ? count : 0;
}

} // namespace vell::bodies
