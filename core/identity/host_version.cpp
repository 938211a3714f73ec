/*
 * Turns the host's API version and version text into a small numeric version code and tests it
 * against the accepted ranges. InitHostVersion stores a bounded copy of the text, normalises it
 * with GetHostVersionText, derives the code with ComputeHostVersionCode, and creates the result
 * text; CheckHostVersion runs that and then the range gate. Old API versions map to fixed codes.
 * API 51 and later parse the text by known prefixes, a 'v' suffix, or dotted numbers. The text and
 * code are file-level globals that HostVersionCode reads back.
 */
#include "core/identity/host_version.h"

#include "core/handlers/result_text.h"
#include "core/texts/safe_strings.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

namespace vell {
namespace {

constexpr size_t kVersionTextSize = 64;

// Filled at Init and overwritten by every later InitHostVersion call.
char gHostVersionText[kVersionTextSize];
uint16_t gHostVersionCode = 0;

bool StartsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The decimal number read from the text starting at character n (leading blanks and a sign allowed);
// 0 when no digit follows or the text has n characters or fewer.
long NumberAfter(std::string_view text, size_t n) {
    if (text.size() <= n)
        return 0;
    std::string rest(text.substr(n));
    return std::strtol(rest.c_str(), nullptr, 10);
}

// Reads exactly as many dot-separated decimals as out has pointers, each starting with a digit,
// and succeeds only when the text ends right after the last one. For example, "12.0.1" fills three
// values, and "11.5" fails for three but fits two.
bool ReadDecimals(std::string_view text, std::initializer_list<long*> out) {
    std::string s(text);
    const char* p = s.c_str();
    size_t index = 0;
    for (long* value : out) {
        if (index > 0) {
            if (*p != '.')
                return false;
            ++p;
        }
        if (*p < '0' || *p > '9')
            return false;
        char* end = nullptr;
        *value = std::strtol(p, &end, 10);
        p = end;
        ++index;
    }
    return *p == '\0';
}

// A decimal fraction times 100, rounded down, read digit by digit so that no binary rounding creeps
// in ("13.1" gives 1310, not 1309).
long HundredthsRoundedDown(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    long whole = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        whole = std::min(whole * 10 + (text[i] - '0'), 100000L);
    long hundredths = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Only two fraction digits count, tens then units of hundredths. Further digits are
        // ignored, so "9.19" and "9.199" both give 919.
        for (long scale = 10; scale >= 1 && i < text.size() && text[i] >= '0' && text[i] <= '9';
             scale /= 10, ++i)
            hundredths += (text[i] - '0') * scale;
    }
    return whole * 100 + hundredths;
}

struct PrefixRule {
    std::string_view prefix;
    long base;
};

// Each prefix fixes the code's base, and the number after the prefix adds to it. The short
// prefixes have three characters, so that number starts at index 4, past the separator; for
// example, "8.5.2" gives 850 + 2 = 852. The long prefixes have four, so it starts at index 5.
constexpr std::array kShortPrefixes = {PrefixRule{"8.0", 800}, PrefixRule{"8.1", 810}, PrefixRule{"8.5", 850},
                                       PrefixRule{"9.0", 900}, PrefixRule{"9.1", 910}};
constexpr std::array kLongPrefixes = {
    PrefixRule{"10.0", 1000}, PrefixRule{"10.1", 1010}, PrefixRule{"11.0", 1100},
    PrefixRule{"11.1", 1110}, PrefixRule{"12.0", 1200}, PrefixRule{"12.1", 1210},
    PrefixRule{"13.0", 1300}, PrefixRule{"14.0", 1400}, PrefixRule{"15.0", 1500}};

long CodeForModernHost(std::string_view t) {
    for (const PrefixRule& rule : kShortPrefixes)
        if (StartsWith(t, rule.prefix))
            return rule.base + NumberAfter(t, 4);
    for (const PrefixRule& rule : kLongPrefixes)
        if (StartsWith(t, rule.prefix))
            return rule.base + NumberAfter(t, 5);
    // Only when no prefix matches: "16.0v2" gives 1600 for "16.0" plus the 2 after the last 'v',
    // 1602, and "13.1v2" gives 1312.
    if (size_t v = t.rfind('v'); v != std::string_view::npos)
        return HundredthsRoundedDown(t.substr(0, v)) + NumberAfter(t, v + 1);
    // Dotted numbers: "16.0.1" gives 16*100 + 0*10 + 1 = 1601, while "11.5" fails as three numbers
    // and then gives (11*10 + 5)*10 = 1150.
    long a = 0, b = 0, c = 0;
    if (ReadDecimals(t, {&a, &b, &c}))
        return a * 100 + b * 10 + c;
    if (ReadDecimals(t, {&a, &b}))
        return (a * 10 + b) * 10;
    return 0;
}

} // namespace

uint16_t ComputeHostVersionCode(int16_t apiVersion, std::string_view t) {
    long code = 0;
    // API versions below 51 other than those listed give 0, and 17 and 50 also need their text:
    // "6.0v1" under 17 gives 0.
    switch (apiVersion) {
    case 11:
    case 12:
        code = 4;
        break;
    case 14:
        code = 5;
        break;
    case 15:
    case 16:
        code = 55;
        break;
    case 17:
        code = t == "6.0" ? 601 : 0;
        break;
    case 50:
        code = StartsWith(t, "7.0") ? 700 + NumberAfter(t, 4) : 0;
        break;
    default:
        code = apiVersion >= 51 ? CodeForModernHost(t) : 0;
        break;
    }
    return static_cast<uint16_t>(code);
}

bool IsAcceptedHostVersion(uint16_t code) {
    struct Range {
        uint16_t low, high;
    };
    // The ranges are inclusive. 1310 to 1399 and anything from 1610 upward fall outside, so
    // "13.1v2" (1312) and "17.0.1" (1701) are refused.
    static constexpr std::array kAccepted = {Range{4, 4},       Range{5, 5},       Range{55, 55},
                                             Range{601, 601},   Range{701, 799},   Range{801, 859},
                                             Range{900, 1009},  Range{1100, 1209}, Range{1300, 1309},
                                             Range{1400, 1409}, Range{1500, 1509}, Range{1600, 1609}};
    for (const Range& r : kAccepted)
        if (code >= r.low && code <= r.high)
            return true;
    return false;
}

void GetHostVersionText(char* buffer, size_t size) {
    if (buffer == nullptr || size == 0)
        return;
    // A text read from the host program is returned as it is, without removing a word.
    if (buffer[0] == '\0') {
        ReadHostProgramVersion(buffer, size);
        return;
    }
    const char* blank = std::strchr(buffer, ' ');
    if (blank == nullptr)
        return;
    // Moving the rest, terminator included, to the start drops everything up to the first blank;
    // memmove is needed because the two ranges overlap.
    std::memmove(buffer, blank + 1, std::strlen(blank + 1) + 1);
}

void InitHostVersion(int16_t apiVersion, const char* versionText) {
    (void)SafeStrCopy(gHostVersionText, sizeof gHostVersionText, versionText != nullptr ? versionText : "");
    GetHostVersionText(gHostVersionText, sizeof gHostVersionText);
    gHostVersionCode = ComputeHostVersionCode(apiVersion, gHostVersionText);
    CreateResultText();
}

bool CheckHostVersion(int16_t apiVersion, const char* versionText) {
    InitHostVersion(apiVersion, versionText);
    return IsAcceptedHostVersion(gHostVersionCode);
}

uint16_t HostVersionCode() {
    return gHostVersionCode;
}

} // namespace vell
