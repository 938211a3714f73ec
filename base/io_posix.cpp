/*
 * POSIX forms of the positioned transfers, which leave the descriptor's own file position where it
 * is, and of the close-on-exec duplicate.
 */
#include "base/io.h"
#include "base/io_platform.h"

#include <fcntl.h>
#include <unistd.h>

namespace vell {

ssize_t PositionedRead(int fd, void* data, size_t size, uint64_t offset) {
    return ::pread(fd, data, size, static_cast<off_t>(offset));
}

ssize_t PositionedWrite(int fd, const void* data, size_t size, uint64_t offset) {
    return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

int DuplicateDescriptor(int fd) {
    return ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

} // namespace vell
