// The small "key=value" texts of the image functions (effect descriptions, export settings and the
// answers given for their dialogs): entries separated by line ends or blanks.
#pragma once

#include "base/status.h"

#include <string>
#include <string_view>
#include <vector>

namespace vell::images {

// The longest settings text read.
inline constexpr size_t kMaxSettingsText = 64 * 1024;

struct SettingsEntry {
    std::string key;
    std::string value; // empty for a bare word
};

// Splits the text at carriage returns, line feeds, blanks and tabs into entries "key=value" (or bare
// words). -50 for a text above kMaxSettingsText or an entry with an empty key.
Result<std::vector<SettingsEntry>> ParseSettingsText(std::string_view text);

// A number in full: finite, nothing after it.
bool ParseNumber(std::string_view text, double& number);

// The number as the texts write it: as short as it stays exact to 6 digits ("3", "0.25").
std::string FormatNumber(double number);

} // namespace vell::images
