#include "exprenv/host_paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/io.h"
#include "base/unique_fd.h"
#include "exprenv/file_containers.h"

namespace hostapi::calc {

namespace {

std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace

const char* const kFileReferenceKind = "filemac";

std::string HostPathOf(const std::filesystem::path& absolute) {
    return "/" + BootVolumeName() + absolute.string();
}

std::filesystem::path AbsolutePathOf(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal();
}

std::vector<uint8_t> ReadPlainFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
    vell::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid())
        throw FileError("cannot open \"" + path + "\": " + ErrnoText(errno));
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0)
        throw FileError("cannot read \"" + path + "\": " + ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw FileError("\"" + path + "\" is not a plain file");
    if (static_cast<uint64_t>(info.st_size) > kMaxEmbeddedFileSize)
        throw FileError("\"" + path + "\" is larger than 1 GiB");

    std::vector<uint8_t> bytes;
    bytes.reserve(static_cast<size_t>(info.st_size));
    // Read to the end rather than trusting the size: the file may grow meanwhile, within the limit.
    std::vector<uint8_t> chunk(65536);
    for (;;) {
        ssize_t got = vell::RetryOnEintr([&] { return ::read(file.Get(), chunk.data(), chunk.size()); });
        if (got == 0)
            break;
        if (got < 0)
            throw FileError("cannot read \"" + path + "\": " + ErrnoText(errno));
        if (bytes.size() + static_cast<size_t>(got) > kMaxEmbeddedFileSize)
            throw FileError("\"" + path + "\" is larger than 1 GiB");
        bytes.insert(bytes.end(), chunk.begin(), chunk.begin() + got);
    }
    return bytes;
}

} // namespace hostapi::calc
