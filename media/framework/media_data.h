// Reads sample bytes through a media's data references: files are opened once and read with pread (small
// reads, as a compressed sound's packets one by one, from a window read ahead), memory references are
// read in place.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include <sys/stat.h>

#include "base/unique_fd.h"
#include "media/framework/movie.h"

namespace vell::media {

// A regular file opened for reading, with what fstat says of it. Anything else (a folder, a FIFO, a
// device) is refused with -1302 without waiting on it.
struct OpenedFile {
    UniqueFd fd;
    struct stat info;
};
Result<OpenedFile> OpenForReading(const std::string& path);

class MediaDataReader {
public:
    explicit MediaDataReader(const Media& media) : media_(media) {}
    // The bytes [offset, offset + size) of the description's data reference into `out`; -39 when they
    // reach past the data's end, -2050 for a bad reference index, a file error when it cannot be read.
    Status Read(uint32_t descriptionIndex, uint64_t offset, std::span<uint8_t> out);
    // The bytes of a sample run's samples [first, first + count); -39 when the data does not hold them.
    Status ReadSamples(const SampleRun& run, uint32_t first, uint32_t count, Bytes& out);
    // The size of the data the description's samples lie in.
    Result<uint64_t> DataSize(uint32_t descriptionIndex);

private:
    Result<uint16_t> RefIndexOf(uint32_t descriptionIndex) const;
    // Reads [offset, offset + out.size()) of the file through the window, which it moves to `offset` when
    // it does not hold those bytes.
    Status ReadThroughWindow(uint16_t refIndex, int fd, uint64_t offset, std::span<uint8_t> out);

    const Media& media_;
    std::map<uint16_t, UniqueFd> files_;
    std::map<uint16_t, uint64_t> sizes_;
    // The bytes last read ahead: of data reference `windowRef_` (0 for none) from `windowOffset_`.
    uint16_t windowRef_ = 0;
    uint64_t windowOffset_ = 0;
    Bytes window_;
};

} // namespace vell::media
