#include "exprenv/plugin_module.h"

#include <dlfcn.h>

#include <stdexcept>

namespace hostapi {

const char* const PluginModule::kFileName = "Vellarion.so";

PluginModule::PluginModule(const std::string& bundleFolder) : folder_(bundleFolder) {
    std::string library = bundleFolder + "/" + kFileName;
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load the plug-in " + library + ": " + dlerror());
    entry_ = reinterpret_cast<ExternCallProc>(dlsym(handle_, "FMExternCallProc"));
    if (entry_ == nullptr) {
        dlclose(handle_);
        throw std::runtime_error("the plug-in " + library + " has no FMExternCallProc");
    }
}

PluginModule::~PluginModule() {
    dlclose(handle_);
}

uint64_t PluginModule::BundleReference() const {
    return reinterpret_cast<uint64_t>(folder_.c_str());
}

bool PluginModule::Contains(const void* address) const {
    Dl_info code{}, entry{};
    return address != nullptr && dladdr(address, &code) != 0 &&
           dladdr(reinterpret_cast<const void*>(entry_), &entry) != 0 && code.dli_fbase == entry.dli_fbase;
}

} // namespace hostapi
