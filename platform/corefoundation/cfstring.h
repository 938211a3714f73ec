// The platform's string object: an immutable sequence of UTF-16 units, made from UTF-8 or UTF-16 and
// turned back into either. Strings are shared and never change, so a reference may be copied freely.
#pragma once

#include "platform/export.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vell::platform::corefoundation {

class PLATFORM_EXPORT String {
public:
    // None when the bytes are not valid UTF-8 (overlong forms, surrogates and values above U+10FFFF
    // included).
    static std::shared_ptr<const String> CreateWithUTF8(std::string_view utf8);
    static std::shared_ptr<const String> CreateWithCharacters(std::u16string_view characters);

    const std::u16string& Characters() const { return characters_; }
    size_t Length() const { return characters_.size(); }
    // The largest number of bytes the string's UTF-8 form can take (3 per UTF-16 unit).
    size_t MaximumUTF8Size() const { return characters_.size() * 3; }
    // None when the string holds half of a surrogate pair, which has no UTF-8 form.
    std::optional<std::string> GetUTF8() const;

    explicit String(std::u16string characters) : characters_(std::move(characters)) {}

private:
    std::u16string characters_;
};

using StringRef = std::shared_ptr<const String>;

// UTF-8 <-> UTF-16 of the strings above, usable on their own.
PLATFORM_EXPORT std::optional<std::u16string> DecodeUTF8(std::string_view utf8);
PLATFORM_EXPORT std::optional<std::string> EncodeUTF8(std::u16string_view characters);

} // namespace vell::platform::corefoundation
