/*
 * Splits separator-delimited texts into fields held as views, then either copies one field out or
 * fills the shared globals' parameter slots and count. GetParams writes the slots and paramCount
 * that CheckPipeParameterCount later reads, so the split has to come before the check.
 */
#include "core/texts/pipe_params.h"

#include "core/shared/globals.h"
#include "core/texts/safe_strings.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace vell {
namespace {

constexpr int kSlotCount = 10;

std::vector<std::string_view> SplitFields(std::string_view text, char separator) {
    std::vector<std::string_view> fields;
    // The empty text has no fields, but "a|" has two, the second one empty; CountPipeFields
    // follows the same rule.
    if (text.empty())
        return fields;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        fields.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return fields;
        start = end + 1;
    }
}

Status FieldTooLong() {
    return Status(err::kFieldTooLong, "getParam: parameter too long for result");
}

} // namespace

int CountPipeFields(std::string_view text) {
    return text.empty() ? 0 : static_cast<int>(std::count(text.begin(), text.end(), '|')) + 1;
}

Result<std::optional<std::string>> getParam(int n, std::string_view text, size_t maxLength, char separator) {
    std::vector<std::string_view> fields = SplitFields(text, separator);
    // A missing field is not an error: the answer is Ok with no value, and the same holds for an n
    // below 1.
    if (n < 1 || static_cast<size_t>(n) > fields.size())
        return std::optional<std::string>();
    std::string_view field = fields[static_cast<size_t>(n - 1)];
    if (field.size() > maxLength)
        return FieldTooLong();
    return std::optional<std::string>(field);
}

Result<std::optional<std::string>> GetPipeParam(int n, std::string_view text, size_t maxLength) {
    return getParam(n, text, maxLength, '|');
}

Status GetParams(std::string_view text, char separator) {
    VELLARIONGLOBALS* globals = SharedGlobals();
    std::vector<std::string_view> fields = SplitFields(text, separator);
    // This is checked before any slot is written, so eleven fields leave the slots and the count
    // untouched.
    if (fields.size() > kSlotCount)
        return Status(err::kParameterCount, "GetParams:too many parameters for array");
    Status answer;
    for (size_t k = 0; k < fields.size(); ++k) {
        // A too-long field skips only its own slot, and the count set below still includes it.
        if (fields[k].size() > kParamSlotChars) {
            answer = FieldTooLong();
            continue;
        }
        char* slot = globals->paramSlots[k];
        // Zeroing the whole slot first clears the tail of any longer value it held before.
        std::memset(slot, 0, sizeof globals->paramSlots[k]);
        std::memcpy(slot, fields[k].data(), fields[k].size());
    }
    globals->paramCount = static_cast<int16_t>(fields.size());
    return answer;
}

Status GetPipeParams(std::string_view text) {
    return GetParams(text, '|');
}

Status CheckPipeParameterCount(int expected) {
    int count = SharedGlobals()->paramCount;
    // An empty text splits into zero fields, so an expected count of one also accepts 0.
    if (count == expected || (expected == 1 && count == 0))
        return Status::Ok();
    char message[100];
    if (expected >= 2)
        (void)SafeStrPrintf(message, sizeof message,
                            "Requires exactly %hi parameters separated by a pipe ('|')",
                            static_cast<short>(expected));
    else if (expected == 1)
        (void)SafeStrCopy(message, sizeof message, "Requires exactly one parameter");
    else
        (void)SafeStrCopy(message, sizeof message, "Requires no parameters");
    return Status(err::kParameterCount, message);
}

long ParseDecimal(std::string_view text) {
    bool negative = !text.empty() && text.front() == '-';
    if (negative)
        text.remove_prefix(1);
    long value = 0;
    // For digit characters, clamping before each multiply keeps value * 10 + digit within long, so
    // a very long text stays near the limit instead of wrapping; for example, "-12" gives 1, then
    // 12, and the answer is -12.
    constexpr long kLimit = std::numeric_limits<long>::max() / 10 - 9;
    for (char c : text)
        value = std::clamp(value, -kLimit, kLimit) * 10 + (c - '0');
    return negative ? -value : value;
}

} // namespace vell
