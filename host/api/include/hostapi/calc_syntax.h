// The syntax of the host's calculations: function calls `Name ( p1 ; p2 )`, text literals in double
// quotes (`\"` and `\\` escapes, `¶` a carriage return), decimal numbers, `$variables`, `&`, the
// arithmetic operators `+ - * /`, the comparisons `= <> < > <= >=` and parentheses. Blanks (spaces,
// tabs, line ends) may stand between any two tokens. A name without parentheses is a function called
// without parameters, or the parameter of `Get`.
//
// Precedence, lowest first: comparisons; `&`; `+ -`; `* /`; unary minus. Binary operators group to the
// left.
#pragma once

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/types.h"

namespace hostapi::calc {

enum class BinaryOp {
    Concat,
    Add,
    Subtract,
    Multiply,
    Divide,
    Equal,
    NotEqual,
    Less,
    Greater,
    LessEqual,
    GreaterEqual,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One node of a parsed calculation. `position` is the byte offset of the node's first token.
struct Expr {
    enum class Kind {
        Text,     // text: the literal's UTF-8 content, escapes resolved
        Number,   // text: the literal as written, e.g. "12.50"
        Variable, // text: the name without "$"
        Call,     // text: the function name; args; hasParentheses
        Negate,   // args[0]
        Binary,   // op; args[0], args[1]
    };

    Kind kind;
    size_t position = 0;
    std::string text;
    BinaryOp op = BinaryOp::Concat;
    bool hasParentheses = false;
    std::vector<ExprPtr> args;
};

// A calculation that is not well formed. `position` is the byte offset where reading stopped.
class HOSTAPI_EXPORT SyntaxError : public std::runtime_error {
public:
    SyntaxError(const std::string& message, size_t position);
    size_t position() const { return position_; }

private:
    size_t position_;
};

// Parses a whole calculation (UTF-8). Throws SyntaxError.
HOSTAPI_EXPORT ExprPtr Parse(std::string_view text);

} // namespace hostapi::calc
