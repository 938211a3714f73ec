/*
 * Parses a track number with an optional "/channel". Blanks and a '+' are skipped first, the
 * digits are read with saturation at the largest int32, then a '/' hands the rest to
 * ParseChannelKeyword, and anything left over must be blanks. ParseChannelKeyword takes its cursor
 * by reference and moves it only on success, so the caller checks whatever follows what it read.
 */
#include "media/movies/track_channel_text.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <string>

namespace vell::movies {
namespace {

struct ChannelKeyword {
    std::string_view keyword;
    int32_t channel;
};

// No keyword is a prefix of another, so the table's order does not change which row matches.
constexpr ChannelKeyword kChannelKeywordTable[] = {{"LEFT", 0}, {"RIGHT", 1}, {"ALL", kAllChannels}};

// The keyword comparison looks at this many characters at most; a number uses this many digits at most.
constexpr size_t kMaxKeywordChars = 64;
// Past 10 digits the value has already saturated, so this cap changes no result; the cursor still
// moves past every digit.
constexpr size_t kMaxNumberDigits = 63;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

bool IsBlank(char c) {
    // Only space and CR count, so a tab makes the text fail.
    return c == ' ' || c == '\r';
}

// The decimal value of digits, saturated at the largest int32.
int32_t DecimalValue(std::string_view digits) {
    // An int64 holds value * 10 + 9 for any value up to the int32 maximum. For "99999999999",
    // 9999999999 exceeds it after the tenth digit, giving 2147483647.
    int64_t value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
        if (value > std::numeric_limits<int32_t>::max())
            return std::numeric_limits<int32_t>::max();
    }
    return int32_t(value);
}

} // namespace

Result<int32_t> ParseChannelKeyword(std::string_view& cursor) {
    // ALL is the shortest keyword; shorter text goes straight to the number path.
    if (cursor.size() >= 3) {
        // Only an upper-cased copy of up to 64 characters is compared; the cursor is moved by the
        // keyword's length.
        std::string upper(cursor.substr(0, kMaxKeywordChars));
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return char(std::toupper(c)); });
        for (const ChannelKeyword& row : kChannelKeywordTable) {
            // This is a prefix match: "LEFTX" yields 0 and leaves "X", which the caller then
            // rejects.
            if (upper.starts_with(row.keyword)) {
                cursor.remove_prefix(row.keyword.size());
                return row.channel;
            }
        }
    }
    // Works on a copy, so on failure a leading '+' is not consumed and the cursor is unchanged.
    std::string_view rest = cursor;
    if (!rest.empty() && rest.front() == '+')
        rest.remove_prefix(1);
    const size_t digits = size_t(std::find_if_not(rest.begin(), rest.end(), IsDigit) - rest.begin());
    if (digits == 0)
        return Status(err::kParamError);
    const int32_t channel = DecimalValue(rest.substr(0, std::min(digits, kMaxNumberDigits)));
    cursor = rest.substr(digits);
    return channel;
}

Result<TrackChannel> ParseTrackChannelText(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    // Only one '+' is skipped, so "++1" fails at the digit check.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    if (text.empty())
        return Status(err::kParamError);
    const size_t digits = size_t(std::find_if_not(text.begin(), text.end(), IsDigit) - text.begin());
    if (digits == 0)
        return Status(err::kParamError);
    TrackChannel parsed;
    // No range check is made here: track 0 parses.
    parsed.track = DecimalValue(text.substr(0, digits));
    std::string_view rest = text.substr(digits);
    // Without a '/', the channel keeps its kAllChannels default.
    if (!rest.empty() && rest.front() == '/') {
        rest.remove_prefix(1);
        Result<int32_t> channel = ParseChannelKeyword(rest);
        if (!channel)
            return channel.status();
        parsed.channel = *channel;
    }
    // Rejects trailing text such as "1 2", "1/2/3" or the "X" left by "1/LEFTX".
    if (!std::all_of(rest.begin(), rest.end(), IsBlank))
        return Status(err::kParamError);
    return parsed;
}

} // namespace vell::movies
