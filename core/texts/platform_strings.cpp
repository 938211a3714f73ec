/*
 * Wraps the platform string type's UTF-8 and UTF-16 conversions, turning each failure into a
 * status code and writing the output only after the conversion has succeeded.
 */
#include "core/texts/platform_strings.h"

#include "base/error_codes.h"

#include <optional>

namespace vell {

Status CStringToCFString(const char* utf8, platform::corefoundation::StringRef& string) {
    if (utf8 == nullptr)
        return err::kParamError;
    platform::corefoundation::StringRef made = platform::corefoundation::String::CreateWithUTF8(utf8);
    // A string that could not be made is reported as text that is not valid UTF-8.
    if (!made)
        return err::kUnknownError4960;
    string = std::move(made);
    return 0;
}

Status CFStringToUTF8(const platform::corefoundation::StringRef& string, std::string& utf8) {
    if (!string)
        return err::kParamError;
    // The bound applies to the largest possible UTF-8 form and is checked before converting, so
    // even an all-ASCII string is refused once it has too many units.
    if (string->MaximumUTF8Size() > kMaxPlatformUTF8Size)
        return err::kMemoryFull;
    std::optional<std::string> converted = string->GetUTF8();
    if (!converted)
        return err::kUnknownError4960;
    utf8 = std::move(*converted);
    return 0;
}

Status UnicodeToUTF8(const char16_t* text, size_t length, std::string& utf8) {
    if (text == nullptr)
        return err::kParamError;
    platform::corefoundation::StringRef string = platform::corefoundation::String::CreateWithCharacters({text, length});
    // The UTF-8 form is tried first here, so invalid UTF-16 answers -4960 even when the string is
    // also too large for the -108 check below.
    if (!string->GetUTF8())
        return err::kUnknownError4960;
    return CFStringToUTF8(string, utf8);
}

Status CFStringToUnicode(const platform::corefoundation::StringRef& string, std::u16string& characters) {
    if (!string)
        return err::kParamError;
    characters = string->Characters();
    return 0;
}

} // namespace vell
