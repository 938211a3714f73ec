#include "base/io.h"
#include "base/io_platform.h"

#include <windows.h>

#include <io.h>

#include <cerrno>

namespace vell {
namespace {

int ErrnoOf(DWORD error) {
    switch (error) {
    case ERROR_INVALID_HANDLE:
        return EBADF;
    case ERROR_ACCESS_DENIED:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
        return ENOMEM;
    default:
        return EIO;
    }
}

// The descriptor's handle with the offset of the transfer. Unlike pread and pwrite, a transfer on a
// handle opened for synchronous use moves the file's position behind the bytes moved: the position is
// put back, so that the next sequential read or write goes on where the last one ended.
template <class Transfer>
ssize_t AtOffset(int fd, size_t size, uint64_t offset, Transfer transfer) {
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    LARGE_INTEGER position{};
    if (!SetFilePointerEx(handle, LARGE_INTEGER{}, &position, FILE_CURRENT)) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD moved = 0;
    const bool done = transfer(handle, static_cast<DWORD>(size), &moved, &at);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) {
        errno = ErrnoOf(GetLastError());
        return -1;
    }
    if (!done) {
        if (error == ERROR_HANDLE_EOF)
            return 0;
        errno = ErrnoOf(error);
        return -1;
    }
    return static_cast<ssize_t>(moved);
}

} // namespace

ssize_t PositionedRead(int fd, void* data, size_t size, uint64_t offset) {
    return AtOffset(fd, size, offset, [&](HANDLE handle, DWORD count, DWORD* moved, OVERLAPPED* at) {
        return ReadFile(handle, data, count, moved, at);
    });
}

ssize_t PositionedWrite(int fd, const void* data, size_t size, uint64_t offset) {
    return AtOffset(fd, size, offset, [&](HANDLE handle, DWORD count, DWORD* moved, OVERLAPPED* at) {
        return WriteFile(handle, data, count, moved, at);
    });
}

int DuplicateDescriptor(int fd) {
    return ::_dup(fd);
}

} // namespace vell
