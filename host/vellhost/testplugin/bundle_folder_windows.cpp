#include "bundle_folder.h"

#include <windows.h>

#include <filesystem>

#include "hostapi/utf8_paths.h"

// The record holds the library's module handle: the folder is the one its file lies in.
std::string BundleFolder(uint64_t pluginBundle) {
    wchar_t name[MAX_PATH];
    const DWORD length = GetModuleFileNameW(reinterpret_cast<HMODULE>(pluginBundle), name, MAX_PATH);
    if (length == 0 || length == MAX_PATH)
        return "(unknown)";
    return hostapi::Utf8FromPath(std::filesystem::path(std::wstring(name, length)).parent_path());
}
