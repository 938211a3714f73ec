// A bundle's localized strings: the table "Localizable.strings" in the bundle's folder, read once per
// bundle and kept for the life of the process.
//
// The table is UTF-8 text of entries `"key" = "value";`, separated by white space and comments
// (/* ... */ and // to the end of the line). Inside the quotes a backslash escapes the next character:
// \" \\ \n \r \t; any other escaped character stands for itself. An entry that does not follow this
// form is skipped up to the end of its line.
#pragma once

#include "platform/export.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell::platform::corefoundation {

// The text of the key in the bundle's table; none when the table or the key is missing.
PLATFORM_EXPORT std::optional<std::string> BundleLocalizedString(const std::string& bundlePath,
                                                                 std::string_view key);

} // namespace vell::platform::corefoundation
