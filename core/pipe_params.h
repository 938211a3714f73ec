// Delimited parameter texts: fields separated by "|" (or another separator), split into the ten slots
// of the globals record or read one at a time.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vell {

inline constexpr size_t kParamSlotChars = 100;

// 0 for the empty text, else the number of separators + 1.
int CountPipeFields(std::string_view text);

// Field n (from 1) into dest: 0; 2 when the text has fewer fields; error result 20003 and 1 when the
// field is longer than maxLength.
int getParam(int n, std::string& dest, std::string_view text, size_t maxLength, char separator);
int GetPipeParam(int n, std::string& dest, std::string_view text, size_t maxLength);

// Splits the text into the globals' slots (field k + 1 into slot k) and sets their count.
int GetParams(std::string_view text, char separator);
int GetPipeParams(std::string_view text);

// 0 when the slot count fits the expected count; otherwise the error result 20100 and 1.
int CheckPipeParameterCount(int expected);

// An optional "-" and decimal digits as an integer (digits not validated); 0 for the empty text.
long ParseDecimal(std::string_view text);

} // namespace vell
