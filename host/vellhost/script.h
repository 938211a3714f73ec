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

// The lines of a script as they come: a file read whole at once, or standard input ("-") read a line at a
// time as it arrives, so that another program can feed the host one calculation after another and read
// each result before it sends the next.
class ScriptReader {
public:
    // Throws std::runtime_error as ReadScriptFile does.
    explicit ScriptReader(const std::string& path);
    // The next line; false at the end of the script. Throws std::runtime_error for a line of standard
    // input longer than the script limit.
    bool Next(std::string& line);

private:
    bool fromInput_;
    std::vector<std::string> lines_;
    size_t next_ = 0;
};

} // namespace vellhost
