/*
 * Loads libraries with dlopen and owns each handle in a unique_ptr whose deleter calls dlclose. A
 * failed Load returns early, so the handles opened so far go with the local object. KeepLoaded
 * gives up ownership so that nothing is unloaded.
 */
#include "base/shared_libraries.h"

#include <dlfcn.h>

#include <string>

namespace vell {

void SharedLibraries::Unload::operator()(void* handle) const {
    dlclose(handle);
}

Result<SharedLibraries> SharedLibraries::Load(std::initializer_list<const char*> fileNames) {
    SharedLibraries libraries;
    for (const char* fileName : fileNames) {
        // RTLD_NOW makes a missing symbol fail here rather than at a call; RTLD_LOCAL keeps these
        // symbols out of later lookups of other libraries.
        void* handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            // dlerror is read at once, before another call could replace its message.
            const char* reason = dlerror();
            return Status(err::kFeatureUnsupported,
                          std::string(fileName) + " could not be loaded" +
                              (reason != nullptr ? std::string(": ") + reason : ""));
        }
        libraries.handles_.emplace_back(handle);
    }
    return libraries;
}

void* SharedLibraries::Symbol(const char* name) const {
    for (const auto& handle : handles_) {
        // The order given to Load decides which library wins a name both have.
        if (void* symbol = dlsym(handle.get(), name))
            return symbol;
    }
    return nullptr;
}

void SharedLibraries::KeepLoaded() {
    // Released handles are never passed to dlclose; clear then drops the null pointers.
    for (auto& handle : handles_)
        (void)handle.release();
    handles_.clear();
}

} // namespace vell
