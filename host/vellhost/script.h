// Calculation scripts: one line per step, "$name = expression" or "expression"; blank lines and lines
// starting with "#" are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vellhost {

// Script files larger than this are refused.
constexpr size_t kMaxScriptSize = 16 * 1024 * 1024;

struct ScriptLine {
    enum class Kind { Skip, Assignment, Expression };
    Kind kind = Kind::Skip;
    std::string variable; // Assignment: the name without "$"
    std::string expression;
};

ScriptLine ReadScriptLine(std::string_view line);

// The lines of a script file (line ends LF or CR LF). Throws std::runtime_error when the file cannot be
// read or is too large.
std::vector<std::string> ReadScriptFile(const std::string& path);

} // namespace vellhost
