// Delimited parameter texts: fields separated by "|" (or another separator), split into the ten slots
// of the globals record or read one at a time.
#pragma once

#include "base/status.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

inline constexpr size_t kParamSlotChars = 100;

// 0 for the empty text, else the number of separators + 1.
int CountPipeFields(std::string_view text);

// Field n (from 1); none when the text has fewer fields; 20003 when the field is longer than maxLength.
Result<std::optional<std::string>> getParam(int n, std::string_view text, size_t maxLength, char separator);
Result<std::optional<std::string>> GetPipeParam(int n, std::string_view text, size_t maxLength);

// Splits the text into the globals' slots (field k + 1 into slot k) and sets their count. A field that
// is too long leaves its slot as it was and fails the split with 20003 once the rest is done; more than
// ten fields fail with 20100 and change nothing.
Status GetParams(std::string_view text, char separator);
Status GetPipeParams(std::string_view text);

// Ok when the slot count fits the expected count; otherwise 20100 with the count's message.
Status CheckPipeParameterCount(int expected);

// An optional "-" and decimal digits as an integer (digits not validated); 0 for the empty text.
long ParseDecimal(std::string_view text);

} // namespace vell
