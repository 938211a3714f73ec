/*
 * Splits settings texts into key/value entries, and reads and writes the numbers their values
 * hold. ParseSettingsText walks blank-separated tokens and splits each at its first '='.
 */
#include "media/images/settings_text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vell::images {

Result<std::vector<SettingsEntry>> ParseSettingsText(std::string_view text) {
    if (text.size() > kMaxSettingsText)
        return Status(err::kParamError, "The settings text is too long.");
    std::vector<SettingsEntry> entries;
    constexpr std::string_view kSeparators = " \t\r\n";
    size_t at = 0;
    while (at < text.size()) {
        at = text.find_first_not_of(kSeparators, at);
        if (at == std::string_view::npos)
            break;
        // find_first_of answers npos after the last token, so min caps it at the text's size; the
        // token is never empty because at points at a non-separator.
        const size_t end = std::min(text.find_first_of(kSeparators, at), text.size());
        const std::string_view token = text.substr(at, end - at);
        // Only the first '=' splits: "a=b=c" gives key "a" and value "b=c". Duplicate keys stay
        // separate entries, in text order.
        const size_t equals = token.find('=');
        if (equals == 0)
            return Status(err::kParamError, "A setting has no name.");
        if (equals == std::string_view::npos)
            entries.push_back({std::string(token), {}});
        else
            entries.push_back({std::string(token.substr(0, equals)), std::string(token.substr(equals + 1))});
        at = end;
    }
    return entries;
}

bool ParseNumber(std::string_view text, double& number) {
    if (text.empty() || text.size() > 64)
        return false;
    // strtod needs a NUL-terminated string, which a string_view need not be; the 64-byte cap
    // bounds this copy.
    const std::string copy(text);
    char* end = nullptr;
    const double value = std::strtod(copy.c_str(), &end);
    // "2.5x" leaves end at the 'x'; "inf", "nan" and overflow fail isfinite. Either way number is
    // left unchanged.
    if (end != copy.c_str() + copy.size() || !std::isfinite(value))
        return false;
    number = value;
    return true;
}

std::string FormatNumber(double number) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", number);
    return text;
}

} // namespace vell::images
