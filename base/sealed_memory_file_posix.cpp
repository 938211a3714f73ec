/*
 * Makes Linux memfds that allow sealing and are closed on exec, fills them piece by piece, seals
 * them and maps them read-only. MakeSealedMemoryFile chains NewMemoryFile, FillAndSealMemoryFile
 * and SealMemoryFile. The order matters: the write seal has to come after every write.
 */
#include "base/sealed_memory_file.h"

#include "base/io.h"
#include "base/large_buffer.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace vell {

UniqueFd NewMemoryFile() {
    return UniqueFd(
        static_cast<int>(::syscall(SYS_memfd_create, "vellarion-block", MFD_CLOEXEC | MFD_ALLOW_SEALING)));
}

bool FillAndSealMemoryFile(int fd, std::span<const uint8_t> bytes, bool giveBackCopied) {
    // A piece at a time, so that pages given back go as soon as their bytes are in the file.
    constexpr size_t kPiece = size_t{4} << 20;
    // For example 9 MiB is written as pieces of 4, 4 and 1 MiB.
    for (size_t done = 0; done < bytes.size(); done += kPiece) {
        const std::span<const uint8_t> piece = bytes.subspan(done, std::min(kPiece, bytes.size() - done));
        if (!WriteAll(fd, piece).Complete(piece.size()))
            return false;
        if (giveBackCopied)
            DiscardPages(const_cast<uint8_t*>(piece.data()), piece.size());
    }
    // Sealing comes last, since a write seal refuses any later write.
    return SealMemoryFile(fd);
}

bool SealMemoryFile(int fd) {
    return ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
}

UniqueFd MakeSealedMemoryFile(std::span<const uint8_t> bytes) {
    UniqueFd fd = NewMemoryFile();
    if (!fd.Valid() || !FillAndSealMemoryFile(fd.Get(), bytes, false))
        return {};
    return fd;
}

const uint8_t* MapSealedMemoryFile(int fd, size_t size) {
    // mmap refuses a zero length, so an empty file answers nullptr without the call.
    if (size == 0)
        return nullptr;
    void* pages = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    return pages == MAP_FAILED ? nullptr : static_cast<const uint8_t*>(pages);
}

} // namespace vell
