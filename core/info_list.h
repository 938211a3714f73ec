// Information lists: the line-oriented texts that the information functions return and
// Vell_ExtractInfo reads. Lines end in CR, LF or CR LF; a line is a key, ":" and a value, or a bare
// text; its level is (leading blanks) / 2 + 1. A key may end in a parenthesised note (a unit), which
// is ignored when keys are compared. A key path joins keys of successive levels with "/".
#pragma once

#include <string>
#include <string_view>

namespace vell {

// Status codes of the list operations.
inline constexpr int kInfoKeyNotFound = -43;
inline constexpr int kInfoWrongKey = -2;
inline constexpr int kInfoWrongLineOrKey = -1;
inline constexpr int kInfoNotALineNumber = 2;

// Number of CR characters + 1 (1 for the empty text).
int CountInfoLines(std::string_view list);

// A key of decimal digits only (blanks and tabs around allowed; the empty key is 0) is a line number:
// answers 0 and the number, which is negative when it does not fit; any other key answers 2.
int ParseLineNumber(std::string_view key, long& number);

// The value of line n, counting from 1 (the whole line when it has no ":"); -1 when the list has fewer
// lines.
int CopyIndexedLine(std::string_view list, long n, std::string& value);

// The value at a key path: 0, or -1 (fewer components than levels), -2 (an empty component), -43 (not
// found).
int FindKeyPath(std::string_view list, std::string_view keyPath, std::string& value);

// Removes a final parenthesised group and the blanks and tabs before it, and trailing blanks.
std::string_view StripTrailingNote(std::string_view text);

} // namespace vell
