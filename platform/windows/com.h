// Small owners for COM: a pointer to an interface that releases it, and COM for the calling thread for
// as long as a scope lasts.
#pragma once

#include <objbase.h>

#include <memory>

namespace vell::windows {

struct ComReleaser {
    void operator()(IUnknown* object) const { object->Release(); }
};
template <class T>
using ComPtr = std::unique_ptr<T, ComReleaser>;

// COM in a single-threaded apartment for the calling thread, where it was not on already.
class ComScope {
public:
    ComScope() : initialized_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {}
    ~ComScope() {
        if (initialized_)
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    bool initialized_;
};

} // namespace vell::windows
