// An owner for a kernel handle of the system: it closes the handle when it ends.
#pragma once

#include <windows.h>

#include <memory>

namespace vell::windows {

struct HandleCloser {
    void operator()(HANDLE handle) const {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

} // namespace vell::windows
