#include "exprenv/plugin_module.h"

#include <dlfcn.h>
#include <link.h>

#include <stdexcept>

namespace hostapi {

namespace {

// Under the leak checker the libraries the plug-in brought in stay loaded after it is unloaded: their
// own allocations, held by their data, would otherwise read as leaks once they are unmapped. The plug-in
// itself is unloaded as always, so each session still starts from a fresh one.
void KeepLibrariesLoadedForLeakCheck([[maybe_unused]] void* plugin) {
#if defined(__SANITIZE_ADDRESS__)
    link_map* map = nullptr;
    if (dlinfo(plugin, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr)
        return;
    for (link_map* library = map->l_next; library != nullptr; library = library->l_next) {
        if (library->l_name != nullptr && library->l_name[0] != '\0')
            dlopen(library->l_name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }
#endif
}

} // namespace

const char* const PluginModule::kFileName = "Vellarion.so";

PluginModule::PluginModule(const std::string& bundleFolder) : folder_(bundleFolder) {
    std::string library = bundleFolder + "/" + kFileName;
    handle_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr)
        throw std::runtime_error("cannot load the plug-in " + library + ": " + dlerror());
    KeepLibrariesLoadedForLeakCheck(handle_);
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
