// Reads and writes that finish what they start: interrupted calls are retried, short transfers go on.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vell {

// Calls `call` again while it fails with EINTR; returns its last result.
template <class Call>
auto RetryOnEintr(Call call) {
    for (;;) {
        auto result = call();
        if (!(result == -1 && errno == EINTR))
            return result;
    }
}

// How far a transfer came: `error` is 0 when it moved every byte or met the end of the file (then `done`
// is short), else the errno value of the call that failed.
struct IoOutcome {
    size_t done = 0;
    int error = 0;

    bool Complete(size_t size) const { return error == 0 && done == size; }
};

IoOutcome WriteAll(int fd, std::span<const uint8_t> bytes);
IoOutcome ReadAll(int fd, std::span<uint8_t> bytes);
IoOutcome PwriteAll(int fd, std::span<const uint8_t> bytes, uint64_t offset);
IoOutcome PreadAll(int fd, std::span<uint8_t> bytes, uint64_t offset);
// A new descriptor of the same open file, not inherited by programs this process starts; -1 when
// refused.
int DuplicateDescriptor(int fd);

inline IoOutcome WriteAll(int fd, const void* data, size_t size) {
    return WriteAll(fd, std::span(static_cast<const uint8_t*>(data), size));
}
inline IoOutcome ReadAll(int fd, void* data, size_t size) {
    return ReadAll(fd, std::span(static_cast<uint8_t*>(data), size));
}

} // namespace vell
