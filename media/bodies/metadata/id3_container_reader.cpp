#include "media/bodies/metadata/id3_container_reader.h"

#include "hostapi/host.h"

#include <algorithm>
#include <array>
#include <limits>

namespace vell::bodies {

int16_t KVSID3ContainerReader::Open(const HostBinaryData* binaryData, uint32_t streamIndex) {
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

TagLib::ByteVector KVSID3ContainerReader::readBlock(unsigned long length) {
    const auto count = static_cast<uint32_t>(std::min<unsigned long>(length, RemainingBytes()));
    TagLib::ByteVector block(count, '\0');
    const uint32_t got = ReadChars(reinterpret_cast<uint8_t*>(block.data()), count);
    block.resize(got);
    return block;
}

void KVSID3ContainerReader::seek(long offset, Position from) {
    long long base = 0;
    if (from == Current)
        base = position_;
    else if (from == End)
        base = size_;
    const long long target = base + offset;
    position_ = static_cast<uint32_t>(std::clamp<long long>(target, 0, std::numeric_limits<uint32_t>::max()));
}

} // namespace vell::bodies
