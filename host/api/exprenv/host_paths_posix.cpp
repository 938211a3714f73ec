/*
 * Gives the POSIX forms of the host path functions. References use the "filemac" kind, and a host
 * path is the boot volume's name prefixed to the absolute POSIX path. Files are read by opening
 * without blocking, checking the opened descriptor's type, and then handing a read callback to
 * ReadToEnd, which owns the size limit and the loop to the end of the file.
 */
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

// Turns an errno value into the system's message for use in FileError texts.
std::string ErrnoText(int error) {
    return std::strerror(error);
}

} // namespace

const char* const kFileReferenceKind = "filemac";

// The absolute path already starts with "/", so "/home/a/b.txt" with volume "Linux" becomes
// "/Linux/home/a/b.txt".
std::string HostPathOf(const std::filesystem::path& absolute) {
    return "/" + BootVolumeName() + absolute.string();
}

std::filesystem::path AbsolutePathOf(const std::string& path) {
    // The path is normalised lexically, without following links: "/home/./a/../b.txt" becomes
    // "/home/b.txt".
    return std::filesystem::absolute(path).lexically_normal();
}

objects::StreamBytes ReadPlainFile(const std::string& path) {
    // Non-blocking, so that opening a FIFO does not wait for a writer; it is refused below.
    vell::UniqueFd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.Valid())
        throw FileError("cannot open \"" + path + "\": " + ErrnoText(errno));
    struct stat info {};
    // fstat on the open descriptor checks the very item that was opened, so no other path can be
    // swapped in between the check and the read.
    if (::fstat(file.Get(), &info) != 0)
        throw FileError("cannot read \"" + path + "\": " + ErrnoText(errno));
    if (!S_ISREG(info.st_mode))
        throw FileError("\"" + path + "\" is not a plain file");

    // st_size is only the expected size, since ReadToEnd keeps reading until read returns 0.
    return ReadToEnd(path, static_cast<uint64_t>(info.st_size), [&](uint8_t* into, size_t room) {
        // Reads cut short by a signal are retried. A negative result is a real failure and throws,
        // naming the file.
        const ssize_t got = vell::RetryOnEintr([&] { return ::read(file.Get(), into, room); });
        if (got < 0)
            throw FileError("cannot read \"" + path + "\": " + ErrnoText(errno));
        return static_cast<size_t>(got);
    });
}

} // namespace hostapi::calc
