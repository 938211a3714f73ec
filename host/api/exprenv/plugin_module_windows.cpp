/*
 * Loads the plug-in DLL from the bundle folder, resolves its FMExternCallProc entry and frees the
 * library when the object goes. The bundle reference handed to the plug-in is the module handle,
 * and Contains asks Windows which module owns an address.
 */
#include "exprenv/plugin_module.h"

#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <system_error>

#include "hostapi/utf8_paths.h"

namespace hostapi {

const char* const PluginModule::kFileName = "Vellarion.dll";

PluginModule::PluginModule(const std::string& bundleFolder) : folder_(bundleFolder) {
    // The UTF-8 folder becomes a wide path, so folder names outside ASCII reach LoadLibraryExW
    // intact.
    const std::filesystem::path library = PathFromUtf8(bundleFolder) / kFileName;
    // The DLLs it imports are found in the plug-in's own folder, the program's and the system's.
    HMODULE module = LoadLibraryExW(library.c_str(), nullptr,
                                    LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (module == nullptr)
        throw std::runtime_error("cannot load the plug-in " + Utf8FromPath(library) + ": " +
                                 std::system_category().message(static_cast<int>(GetLastError())));
    handle_ = module;
    entry_ =
        reinterpret_cast<ExternCallProc>(reinterpret_cast<void*>(GetProcAddress(module, "FMExternCallProc")));
    // A throwing constructor runs no destructor, so the library is freed here before throwing.
    if (entry_ == nullptr) {
        FreeLibrary(module);
        throw std::runtime_error("the plug-in " + Utf8FromPath(library) + " has no FMExternCallProc");
    }
}

PluginModule::~PluginModule() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

uint64_t PluginModule::BundleReference() const {
    return reinterpret_cast<uint64_t>(handle_);
}

bool PluginModule::Contains(const void* address) const {
    HMODULE owner = nullptr;
    // With FROM_ADDRESS the name argument is read as an address, and UNCHANGED_REFCOUNT leaves the
    // module's reference count alone, so nothing needs freeing afterwards; a null address answers
    // false without asking.
    return address != nullptr &&
           GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                  GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &owner) &&
           owner == static_cast<HMODULE>(handle_);
}

} // namespace hostapi
