// The localized texts from the plug-in module's string table, whose ids are the strings table's.
#include "core/identity/plugin_strings.h"

#include <windows.h>

#include <climits>
#include <cstdint>
#include <string>

namespace vell {
namespace {

HMODULE PluginModule() {
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(GetPluginBundle()));
}

} // namespace

const char* PlatformName() {
    return "Windows";
}

std::u16string LocalizedString(int id) {
    HMODULE module = PluginModule();
    if (module == nullptr || id < 0 || id > 0xFFFF)
        return {};
    // With a size of 0 LoadStringW hands out the resource's own read-only text and its length.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(&text), 0);
    if (length <= 0 || text == nullptr)
        return {};
    return std::u16string(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(length));
}

void GetLocalizedString(char16_t* buffer, uint32_t size, int id) {
    if (buffer == nullptr || size == 0)
        return;
    buffer[0] = u'\0';
    HMODULE module = PluginModule();
    if (module == nullptr || id < 0 || id > 0xFFFF)
        return;
    const int capacity = size > INT_MAX ? INT_MAX : static_cast<int>(size);
    if (LoadStringW(module, static_cast<UINT>(id), reinterpret_cast<LPWSTR>(buffer), capacity) <= 0)
        buffer[0] = u'\0';
}

} // namespace vell
