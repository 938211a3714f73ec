// The plug-in's library as the host loads it from the bundle folder: its entry point, and whether a
// piece of code lies inside it. Unloaded when the object goes.
#pragma once

#include <cstdint>
#include <string>

#include "hostapi/types.h"

namespace hostapi {

class PluginModule {
public:
    // The library's file name inside the bundle folder ("Vellarion.so", "Vellarion.dll").
    static const char* const kFileName;

    // Loads bundleFolder/kFileName. Throws std::runtime_error when it cannot be loaded or has no
    // FMExternCallProc.
    explicit PluginModule(const std::string& bundleFolder);
    ~PluginModule();
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    ExternCallProc Entry() const { return entry_; }
    // The bundle as the call record hands it to the plug-in: the folder's UTF-8 path (its address) on
    // POSIX systems, the library's module handle on Windows.
    uint64_t BundleReference() const;
    // Whether the code at that address belongs to the loaded library.
    bool Contains(const void* address) const;

private:
    std::string folder_;
    void* handle_ = nullptr;
    ExternCallProc entry_ = nullptr;
};

} // namespace hostapi
