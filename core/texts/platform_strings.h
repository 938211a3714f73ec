// Conversions between UTF-8, UTF-16 and the platform's string object, with the status codes the
// callers report: -50 for a missing text or string, -4960 for a text that cannot be converted, -108 for
// a string too large to be handed out as UTF-8. On failure the in/out value is left as it was.
#pragma once

#include "base/status.h"
#include "platform/corefoundation/cfstring.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace vell {

// The largest UTF-8 form (3 bytes per UTF-16 unit) that CFStringToUTF8 and UnicodeToUTF8 hand out.
inline constexpr size_t kMaxPlatformUTF8Size = 32767;

// string := a new string of the UTF-8 text; -50 for null, -4960 when it is not valid UTF-8.
Status CStringToCFString(const char* utf8, platform::corefoundation::StringRef& string);
// utf8 := the string's UTF-8 form; -50 for a null string, -108 when its largest UTF-8 form exceeds
// kMaxPlatformUTF8Size, -4960 when it holds half of a surrogate pair.
Status CFStringToUTF8(const platform::corefoundation::StringRef& string, std::string& utf8);
// utf8 := the UTF-8 form of length UTF-16 units; -50 for null, -4960 when they are not valid UTF-16,
// -108 as CFStringToUTF8.
Status UnicodeToUTF8(const char16_t* text, size_t length, std::string& utf8);
// characters := the string's UTF-16 units; -50 for a null string.
Status CFStringToUnicode(const platform::corefoundation::StringRef& string, std::u16string& characters);

} // namespace vell
