/*
 * Turns answer-file lines into dialog answers and runs the answer loop. A line is "cancel", "ok",
 * or choices such as "type=AIFF; rate=22050" separated by ';'. RunSettingsDialog takes lines under
 * kSettingsAnswerKey, beeps for each line that cannot be parsed or is refused, and stops at the
 * first accepted answer, at a cancel, or when no line is left. NamesItem matches an answer against
 * a menu item's code or name.
 */
#include "media/recording_functions/settings_answer.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "platform/appkit/beep.h"
#include "platform/appkit/responder.h"

namespace vell::recording::functions {
namespace {

std::string_view Trim(std::string_view text) {
    // Only spaces and tabs are trimmed: "  ab\t" gives "ab".
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos)
        return {};
    return text.substr(start, text.find_last_not_of(" \t") - start + 1);
}

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return lower;
}

std::optional<uint32_t> Number(std::string_view text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Trailing text or an overflowing value is refused: "44100Hz" gives no number.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Applies one "name=value" choice; false when it is none.
bool ReadChoice(std::string_view choice, SettingsAnswer& answer) {
    const size_t equals = choice.find('=');
    if (equals == std::string_view::npos)
        return false;
    // Names are case-insensitive, but values keep their case, since devices are matched exactly; a
    // repeated name overwrites the earlier value.
    const std::string name = Lower(Trim(choice.substr(0, equals)));
    const std::string_view value = Trim(choice.substr(equals + 1));
    // An empty value makes the whole line unparsable.
    if (value.empty())
        return false;
    if (name == "device") {
        answer.device = std::string(value);
    } else if (name == "type") {
        answer.fileType = std::string(value);
    } else if (name == "format") {
        answer.format = std::string(value);
    } else if (name == "channels") {
        const std::string lower = Lower(value);
        answer.channels = lower == "mono"     ? std::optional<uint32_t>(1)
                          : lower == "stereo" ? std::optional<uint32_t>(2)
                                              : Number(value);
        return answer.channels.has_value();
    } else if (name == "rate") {
        answer.rate = Number(value);
        return answer.rate.has_value();
    } else if (name == "bits") {
        answer.bits = Number(value);
        return answer.bits.has_value();
    } else {
        return false;
    }
    return true;
}

} // namespace

std::optional<SettingsAnswer> ParseSettingsAnswer(std::string_view text) {
    SettingsAnswer answer;
    // "OK" and "Cancel" match in any case.
    const std::string whole = Lower(Trim(text));
    if (whole == "cancel") {
        answer.cancel = true;
        return answer;
    }
    if (whole == "ok")
        return answer;
    // Empty pieces such as those in "a=1;;b=2" are skipped, so a blank line parses as an answer
    // with no choices, like "ok".
    while (!text.empty()) {
        const size_t end = text.find(';');
        const std::string_view choice = Trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // One bad choice rejects the whole line.
        if (!choice.empty() && !ReadChoice(choice, answer))
            return std::nullopt;
    }
    return answer;
}

bool RunSettingsDialog(const std::function<bool(const SettingsAnswer&)>& take) {
    for (;;) {
        const std::optional<std::string> text = platform::appkit::NextAnswer(kSettingsAnswerKey);
        if (!text)
            return false;
        const std::optional<SettingsAnswer> answer = ParseSettingsAnswer(*text);
        if (answer && answer->cancel)
            return false;
        // A line that cannot be parsed, or an answer that take refuses, falls through to the beep
        // and the next line.
        if (answer && take(*answer))
            return true;
        platform::appkit::Beep();
    }
}

bool NamesItem(std::string_view answer, std::string_view code, std::string_view name) {
    const size_t last = code.find_last_not_of(' ');
    // Trailing spaces of the code are optional: for the code "snd " the answer "snd" matches. An
    // empty name is never compared.
    return answer == code || answer == code.substr(0, last == std::string_view::npos ? 0 : last + 1) ||
           (!name.empty() && answer == name);
}

} // namespace vell::recording::functions
