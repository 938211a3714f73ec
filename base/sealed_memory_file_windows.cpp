#include "base/sealed_memory_file.h"

namespace vell {

UniqueFd NewMemoryFile() {
    return {};
}

bool FillAndSealMemoryFile(int /*fd*/, std::span<const uint8_t> /*bytes*/, bool /*giveBackCopied*/) {
    return false;
}

bool SealMemoryFile(int /*fd*/) {
    return false;
}

UniqueFd MakeSealedMemoryFile(std::span<const uint8_t> /*bytes*/) {
    return {};
}

const uint8_t* MapSealedMemoryFile(int /*fd*/, size_t /*size*/) {
    return nullptr;
}

} // namespace vell
