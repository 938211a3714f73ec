// The plug-in's identity strings and its localized texts (the bundle's strings table, keys "String"
// followed by the decimal id).
#pragma once

#include <cstdint>
#include <string>

namespace vell {

// The plug-in's own bundle as the current call record names it, or 0: a pointer to its folder's UTF-8
// path on POSIX, the plug-in module's instance handle on Windows.
uint64_t GetPluginBundle();

// The platform that Vell_Version ( "platform" ) names: "Mac OS X", or "Windows" in the Windows build.
const char* PlatformName();

// The built-in identity strings: 128 name, 129 description, 131 plug-in id, 132 help address,
// 201 version; "" for any other id.
const char* GetPluginString(int id);

// The localized text of "String<id>" into a UTF-16 buffer of size units: the buffer first receives an
// empty text; the text and its terminator are copied only when the lookup finds a text other than the
// key and the text is shorter than size - 1 units. On Windows the text is the module's string table
// entry of that id, truncated to the buffer.
void GetLocalizedString(char16_t* buffer, uint32_t size, int id);
void GetLocalizedStringW(char16_t* buffer, uint32_t size, unsigned long id);
void GetLocalizedStringA(char* buffer, uint32_t size, unsigned long id);

// The localized text of an id, empty when missing.
std::u16string LocalizedString(int id);

// Copies at most size - 1 UTF-16 units, each cut to its low byte, and terminates.
void UnicodeToCString(const char16_t* text, uint32_t size, char* out);
// Copies at most size - 2 characters, each widened, and terminates.
void CStringToUnicode(const char* text, uint32_t size, char16_t* out);

} // namespace vell
