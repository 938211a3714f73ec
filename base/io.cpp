/*
 * Builds the whole-buffer transfers on one loop that calls again and again until every byte is
 * moved, a call fails or a call moves nothing; the positioned forms add the bytes already done to
 * the offset, so each call lands right behind the last.
 */
#include "base/io.h"

#include "base/io_platform.h"

#include <unistd.h>

#include <algorithm>

namespace vell {
namespace {

// One call moves at most this much, whatever the platform's own limit.
constexpr size_t kMaxChunk = size_t{1} << 30;

template <class Transfer>
IoOutcome Loop(size_t size, Transfer transfer) {
    IoOutcome outcome;
    while (outcome.done < size) {
        // Example: 3 GiB takes at least three calls of at most 1 GiB; a short result just moves
        // `done` on and the next call starts there.
        const size_t chunk = std::min(size - outcome.done, kMaxChunk);
        const ssize_t n = RetryOnEintr([&] { return transfer(outcome.done, chunk); });
        if (n < 0) {
            outcome.error = errno;
            break;
        }
        // Zero is the end of the file for a read: the loop stops with `error` still 0 and `done`
        // short.
        if (n == 0)
            break;
        outcome.done += static_cast<size_t>(n);
    }
    return outcome;
}

} // namespace

IoOutcome WriteAll(int fd, std::span<const uint8_t> bytes) {
    IoOutcome outcome =
        Loop(bytes.size(), [&](size_t at, size_t n) { return ::write(fd, bytes.data() + at, n); });
    if (outcome.error == 0 && outcome.done < bytes.size())
        outcome.error = EIO; // a write that moves nothing and reports no error
    return outcome;
}

IoOutcome ReadAll(int fd, std::span<uint8_t> bytes) {
    return Loop(bytes.size(), [&](size_t at, size_t n) { return ::read(fd, bytes.data() + at, n); });
}

IoOutcome PwriteAll(int fd, std::span<const uint8_t> bytes, uint64_t offset) {
    IoOutcome outcome = Loop(bytes.size(), [&](size_t at, size_t n) {
        return PositionedWrite(fd, bytes.data() + at, n, offset + at);
    });
    if (outcome.error == 0 && outcome.done < bytes.size())
        outcome.error = EIO;
    return outcome;
}

IoOutcome PreadAll(int fd, std::span<uint8_t> bytes, uint64_t offset) {
    return Loop(bytes.size(),
                [&](size_t at, size_t n) { return PositionedRead(fd, bytes.data() + at, n, offset + at); });
}

} // namespace vell
