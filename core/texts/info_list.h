// Information lists: the line-oriented texts that the information functions return and
// Vell_ExtractInfo reads. Lines end in CR, LF or CR LF; a line is a key, ":" and a value, or a bare
// text; its level is (leading blanks) / 2 + 1. A key may end in a parenthesised note (a unit), which
// is ignored when keys are compared. A key path joins keys of successive levels with "/".
#pragma once

#include "base/status.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// Number of CR characters + 1 (1 for the empty text).
int CountInfoLines(std::string_view list);

// A key of decimal digits only (blanks and tabs around allowed; the empty key is 0) is a line number,
// negative when it does not fit; any other key is none.
std::optional<long> ParseLineNumber(std::string_view key);

// The value of line n, counting from 1 (the whole line when it has no ":"); -1 when the list has fewer
// lines.
Result<std::string> CopyIndexedLine(std::string_view list, long n);

// The value at a key path; -1 "Wrong line or key." (fewer components than levels), -2 "Wrong key." (an
// empty component), -43 "Requested key was not found.".
Result<std::string> FindKeyPath(std::string_view list, std::string_view keyPath);

// Removes a final parenthesised group and the blanks and tabs before it, and trailing blanks.
std::string_view StripTrailingNote(std::string_view text);

} // namespace vell
