/*
 * Checks the parser by rendering each tree in a compact prefix form and comparing it with a table
 * row, so one string states the whole structure. A second table feeds in malformed input and
 * checks both the offset stored in SyntaxError and the shared message prefix. Separate tests cover
 * the nesting guard, the limit on tree height and the exact wording of one message.
 */
#include "hostapi/calc_syntax.h"

#include <gtest/gtest.h>

#include "testing/calc_test_support.h"

namespace hostapi::calc {
namespace {

// Gives back the spelling each operator has in the calculation syntax; "?" is returned only for a
// value outside the listed ones.
const char* OpName(BinaryOp op) {
    switch (op) {
    case BinaryOp::Concat:
        return "&";
    case BinaryOp::Add:
        return "+";
    case BinaryOp::Subtract:
        return "-";
    case BinaryOp::Multiply:
        return "*";
    case BinaryOp::Divide:
        return "/";
    case BinaryOp::Equal:
        return "=";
    case BinaryOp::NotEqual:
        return "<>";
    case BinaryOp::Less:
        return "<";
    case BinaryOp::Greater:
        return ">";
    case BinaryOp::LessEqual:
        return "<=";
    case BinaryOp::GreaterEqual:
        return ">=";
    }
    return "?";
}

// The tree as a compact prefix form, so a table row can state the expected structure.
std::string Show(const Expr& e) {
    switch (e.kind) {
    case Expr::Kind::Text:
        return "'" + e.text + "'";
    case Expr::Kind::Number:
        return e.text;
    case Expr::Kind::Variable:
        return "$" + e.text;
    case Expr::Kind::Negate:
        return "(neg " + Show(*e.args[0]) + ")";
    case Expr::Kind::Binary:
        return std::string("(") + OpName(e.op) + " " + Show(*e.args[0]) + " " + Show(*e.args[1]) + ")";
    case Expr::Kind::Call: {
        std::string s = e.text;
        // A name read without parentheses prints bare, so "F" and "F ( )" (shown as "F[]") stay
        // distinguishable.
        if (!e.hasParentheses)
            return s;
        s += "[";
        for (size_t i = 0; i < e.args.size(); ++i)
            s += (i ? "; " : "") + Show(*e.args[i]);
        return s + "]";
    }
    }
    return "?";
}

struct ParseCase {
    const char* text;
    const char* tree;
};

// gtest calls this overload to print a parameter in test output instead of dumping the struct's
// bytes.
void PrintTo(const ParseCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.text);
}

class ParseTable : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseTable, BuildsTheExpectedTree) {
    // Streaming the input text adds the calculation to any failure message.
    EXPECT_EQ(Show(*Parse(GetParam().text)), GetParam().tree) << GetParam().text;
}

// "- 3" reads as the literal -3 and "--3" as (neg -3), because only an unsigned literal absorbs a
// minus. "1-2" shows that a minus after an operand is subtraction, and "F ( G ( 1 ; 2 ) ; ( 3 ) )"
// shows the group around 3 leaving no node.
INSTANTIATE_TEST_SUITE_P(
    Calculations, ParseTable,
    testing::Values(ParseCase{"Vell_ConvertImage ( $photo ; \"PNGf\" )", "Vell_ConvertImage[$photo; 'PNGf']"},
                    ParseCase{"Vell_Version(\"long\")", "Vell_Version['long']"},
                    ParseCase{"  Vell_GetLastError  ", "Vell_GetLastError"},
                    ParseCase{"Vell_TClear ( )", "Vell_TClear[]"},
                    ParseCase{"Get ( WindowZoomLevel )", "Get[WindowZoomLevel]"},
                    ParseCase{"\"a\\\"b\\\\c\"", "'a\"b\\c'"},
                    ParseCase{"\"line1\xC2\xB6line2\"", "'line1\rline2'"},
                    ParseCase{"\"C:\\temp\"", "'C:\\temp'"}, // other backslashes stay as written
                    ParseCase{"\"\"", "''"}, ParseCase{"12.50", "12.50"}, ParseCase{".5", ".5"},
                    ParseCase{"-3", "-3"}, ParseCase{"- 3", "-3"}, ParseCase{"--3", "(neg -3)"},
                    ParseCase{"-$x", "(neg $x)"}, ParseCase{"1 + 2 * 3", "(+ 1 (* 2 3))"},
                    ParseCase{"(1 + 2) * 3", "(* (+ 1 2) 3)"}, ParseCase{"8 - 2 - 1", "(- (- 8 2) 1)"},
                    ParseCase{"1-2", "(- 1 2)"}, ParseCase{"\"a\" & 1 + 2", "(& 'a' (+ 1 2))"},
                    ParseCase{"\"a\" & \"b\" = \"AB\"", "(= (& 'a' 'b') 'AB')"},
                    ParseCase{"1 <> 2", "(<> 1 2)"}, ParseCase{"1<=2", "(<= 1 2)"},
                    ParseCase{"1 >= 2", "(>= 1 2)"}, ParseCase{"1 < 2", "(< 1 2)"},
                    ParseCase{"1 > 2", "(> 1 2)"},
                    ParseCase{"\tPerform (\r\n\"Copy Item\" ;\n$r; \"a\" ; \"b\" ; 1 )",
                              "Perform['Copy Item'; $r; 'a'; 'b'; 1]"},
                    ParseCase{"F ( G ( 1 ; 2 ) ; ( 3 ) )", "F[G[1; 2]; 3]"}));

struct ErrorCase {
    const char* text;
    size_t position; // where reading stopped
};

void PrintTo(const ErrorCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.text);
}

class SyntaxErrors : public testing::TestWithParam<ErrorCase> {};

TEST_P(SyntaxErrors, AreReportedWithTheirPosition) {
    try {
        Parse(GetParam().text);
        // Reached only if Parse returned. Catching only SyntaxError lets any other exception fail
        // the test on its own.
        FAIL() << "accepted: " << GetParam().text;
    } catch (const SyntaxError& e) {
        EXPECT_EQ(e.position(), GetParam().position) << GetParam().text << ": " << e.what();
        EXPECT_NE(std::string(e.what()).find("syntax error at character"), std::string::npos);
    }
}

// Traced offsets: "" stops at 0 and "   " at 3, both at the end. "F ( 1 ; 2" stops at 9 where ")"
// is expected, "1 2" at 2 where the leftover starts, "F ( 1 ) )" at 8 on the extra ")", and
// "12abc" at 2 where letters follow the digits.
INSTANTIATE_TEST_SUITE_P(Malformed, SyntaxErrors,
                         testing::Values(ErrorCase{"", 0}, ErrorCase{"   ", 3}, ErrorCase{"F ( 1 ; 2", 9},
                                         ErrorCase{"F ( 1 ;; 2 )", 7}, ErrorCase{"\"open", 0},
                                         ErrorCase{"1 +", 3}, ErrorCase{"1 2", 2}, ErrorCase{"$", 1},
                                         ErrorCase{"12abc", 2}, ErrorCase{"1.2.3", 3},
                                         ErrorCase{"F ( 1 ) )", 8}, ErrorCase{"@", 0},
                                         ErrorCase{"\xC2\xB6", 0}));

// Each "(" and each unary "-" takes a nesting level, so both runs of 100000 pass kMaxDepth and
// throw. Fifty groups take 51 levels and are accepted.
TEST(SyntaxErrors, DeepNestingIsRefusedNotOverflowed) {
    std::string deep(100000, '(');
    EXPECT_THROW(Parse(deep), SyntaxError);
    std::string minus(100000, '-');
    EXPECT_THROW(Parse(minus + "1"), SyntaxError);
    EXPECT_NO_THROW(Parse(std::string(50, '(') + "1" + std::string(50, ')')));
}

TEST(SyntaxErrors, LongOperatorChainsAreRefusedBeyondTheHeightLimit) {
    // Builds "1 + 1 + ..." with the given number of terms.
    auto chain = [](int terms) {
        std::string text = "1";
        for (int i = 1; i < terms; ++i)
            text += " + 1";
        return text;
    };
    // A chain of n terms is asserted to have height n. One term more is refused, and so is a far
    // longer chain.
    EXPECT_EQ(Parse(chain(kMaxCalcHeight))->height, kMaxCalcHeight);
    EXPECT_THROW(Parse(chain(kMaxCalcHeight + 1)), SyntaxError);
    EXPECT_THROW(Parse(chain(200000)), SyntaxError);
}

TEST(SyntaxErrors, MessageNamesTheOffendingToken) {
    try {
        Parse("F ( 1 ; 2 ] ");
        FAIL();
    } catch (const SyntaxError& e) {
        // "]" sits at offset 10, reported as character 11, and Describe quotes only that one
        // token.
        EXPECT_STREQ(e.what(), "syntax error at character 11: expected \")\" but found \"]\"");
    }
}

} // namespace
} // namespace hostapi::calc
