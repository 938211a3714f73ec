/*
 * Appends bytes to a memory file while counting them in size_, then seals it and hands descriptor
 * and size over as SealedBytes; CopyOfSealedBytes reads one back whole, or gives empty on a short
 * read.
 */
#include "base/io.h"
#include "base/sealed_memory_file.h"

namespace vell {

std::vector<uint8_t> CopyOfSealedBytes(const SealedBytes& sealed) {
    std::vector<uint8_t> bytes(static_cast<size_t>(sealed.size));
    if (!PreadAll(sealed.file.Get(), bytes, 0).Complete(bytes.size()))
        return {};
    return bytes;
}

bool MemoryFileWriter::Append(std::span<const uint8_t> bytes) {
    if (!file_.Valid() || !WriteAll(file_.Get(), bytes).Complete(bytes.size()))
        return false;
    size_ += bytes.size();
    return true;
}

bool MemoryFileWriter::Overwrite(uint64_t at, std::span<const uint8_t> bytes) {
    // at is checked first, so size_ - at cannot wrap below zero.
    if (!file_.Valid() || at > size_ || bytes.size() > size_ - at)
        return false;
    return PwriteAll(file_.Get(), bytes, at).Complete(bytes.size());
}

SealedBytes MemoryFileWriter::Seal() {
    if (!file_.Valid() || !SealMemoryFile(file_.Get()))
        return {};
    return {std::move(file_), size_};
}

} // namespace vell
