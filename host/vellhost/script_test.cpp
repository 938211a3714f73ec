/*
 * Tests script parsing. A parameterised suite classifies single lines, a temporary file checks
 * ReadScriptFile, and InputFrom swaps std::cin's buffer so that ScriptReader("-") can be fed a
 * string.
 */
#include "script.h"

#include <gtest/gtest.h>

#include "testing/calc_test_support.h"
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

namespace vellhost {
namespace {

// One row gives an input line and the expected kind, variable and expression.
struct LineCase {
    const char* line;
    ScriptLine::Kind kind;
    const char* variable;
    const char* expression;
};

// gtest calls PrintTo to name a parameter in its output. This one prints CaseName of the line.
void PrintTo(const LineCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.line);
}

class ScriptLines : public testing::TestWithParam<LineCase> {};

TEST_P(ScriptLines, AreClassified) {
    ScriptLine line = ReadScriptLine(GetParam().line);
    EXPECT_EQ(line.kind, GetParam().kind) << GetParam().line;
    EXPECT_EQ(line.variable, GetParam().variable) << GetParam().line;
    EXPECT_EQ(line.expression, GetParam().expression) << GetParam().line;
}

using K = ScriptLine::Kind;
// "$x <> 1", "$x <= 1" and "$ = 1" contain an "=" or start with "$" but must stay expressions.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptLines,
    testing::Values(LineCase{"", K::Skip, "", ""}, LineCase{"   \t", K::Skip, "", ""},
                    LineCase{"# a comment", K::Skip, "", ""}, LineCase{"  # indented", K::Skip, "", ""},
                    LineCase{"$photo = File ( \"a.jpg\" )", K::Assignment, "photo", " File ( \"a.jpg\" )"},
                    LineCase{"  $x=1\r", K::Assignment, "x", "1"},
                    LineCase{"Vell_Version ( \"long\" )", K::Expression, "", "Vell_Version ( \"long\" )"},
                    LineCase{"$x <> 1", K::Expression, "", "$x <> 1"},
                    LineCase{"$x <= 1", K::Expression, "", "$x <= 1"},
                    LineCase{"$x", K::Expression, "", "$x"}, LineCase{"$ = 1", K::Expression, "", "$ = 1"}));

TEST(ScriptFiles, AreReadLineByLine) {
    // The process id in the name keeps parallel runs from sharing a file.
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("vellhost_script_" + std::to_string(::getpid()) + ".calc");
    // Binary mode keeps the "\r\n", and the last line has no line end.
    std::ofstream(path, std::ios::binary) << "$a = 1\r\n\n# note\n$a + 1";
    // ReadScriptFile keeps the "\r", the empty line and the comment. Skipping is left to
    // ReadScriptLine.
    EXPECT_EQ(ReadScriptFile(path.string()), (std::vector<std::string>{"$a = 1\r", "", "# note", "$a + 1"}));
    std::filesystem::remove(path);
    // The file is gone, so status fails and the call throws.
    EXPECT_THROW(ReadScriptFile(path.string()), std::runtime_error);
    // A folder is refused as not a plain file.
    EXPECT_THROW(ReadScriptFile(std::filesystem::temp_directory_path().string()), std::runtime_error);
}

// Standard input read from the text for as long as the object lives.
class InputFrom {
public:
    // text_ is declared before saved_, so it is built before rdbuf installs it. rdbuf answers the
    // buffer it replaced.
    explicit InputFrom(std::string text) : text_(std::move(text)), saved_(std::cin.rdbuf(&text_)) {}
    // The saved buffer is put back before text_ is destroyed. Copying is deleted so that it is
    // never put back twice.
    ~InputFrom() { std::cin.rdbuf(saved_); }
    InputFrom(const InputFrom&) = delete;
    InputFrom& operator=(const InputFrom&) = delete;

private:
    std::stringbuf text_;
    std::streambuf* saved_;
};

std::vector<std::string> AllLines(ScriptReader& script) {
    std::vector<std::string> lines;
    for (std::string line; script.Next(line);)
        lines.push_back(line);
    return lines;
}

TEST(ScriptOnStandardInput, IsReadLineByLineAsAFileIs) {
    InputFrom input("$a = 1\r\n\n# note\n$a + 1");
    ScriptReader script("-");
    EXPECT_EQ(AllLines(script), (std::vector<std::string>{"$a = 1\r", "", "# note", "$a + 1"}));
    std::string line = "left over";
    // At the end, Next clears `line` and answers false.
    EXPECT_FALSE(script.Next(line)); // and stays at its end
}

TEST(ScriptOnStandardInput, RefusesALineLargerThanTheLimit) {
    // The second line is one character over the limit. The throw comes when that character
    // arrives, after "1" has been read.
    InputFrom input("1\n" + std::string(kMaxScriptSize + 1, '1') + "\n2\n");
    ScriptReader script("-");
    std::string line;
    ASSERT_TRUE(script.Next(line));
    EXPECT_EQ(line, "1");
    EXPECT_THROW(script.Next(line), std::runtime_error);
}

} // namespace
} // namespace vellhost
