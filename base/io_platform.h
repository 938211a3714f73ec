// The platform's own forms of the transfers that base/io.cpp builds on: one read or write at an offset,
// answering the bytes moved, 0 at the end of the file, or -1 with errno set.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace vell {

ssize_t PositionedRead(int fd, void* data, size_t size, uint64_t offset);
ssize_t PositionedWrite(int fd, const void* data, size_t size, uint64_t offset);

} // namespace vell
