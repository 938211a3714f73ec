// Recursive-descent reader of the host's calculation syntax.
#include "hostapi/calc_syntax.h"

#include <cctype>

namespace hostapi::calc {

// position_ is the zero-based byte offset where reading stopped. The message built by Fail counts
// from one, so offset 10 is reported as character 11.
SyntaxError::SyntaxError(const std::string& message, size_t position)
    : std::runtime_error(message), position_(position) {}

namespace {

// Inside quoted text this sequence is read as a carriage return. Outside text no rule accepts it,
// so ParsePrimary refuses it at offset 0.
constexpr std::string_view kPilcrow = "\xC2\xB6"; // ¶ in UTF-8
// Deeper nesting than this is refused rather than risking the reader's stack.
constexpr int kMaxDepth = 200;

// Each byte is cast to unsigned char before the ctype call, so bytes above 0x7F never reach it as
// negative values.
bool IsNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
// Compares against the ASCII bounds directly rather than going through the ctype classification.
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Each precedence level is one method, from ParseComparison (lowest) down to ParsePrimary, and all
// of them share pos_ as the cursor into text_. Each level reads its operands from the next level
// up and folds its operators left to right, so "8 - 2 - 1" becomes (- (- 8 2) 1). Every error goes
// through Fail, which throws, so no method hands back a partial tree.
class Parser {
public:
    explicit Parser(std::string_view text) : text_(text) {}

    // The whole text must be one calculation. After the top level returns, any non-blank input
    // left over fails at its offset, as "1 2" does at 2.
    ExprPtr ParseAll() {
        ExprPtr e = ParseComparison();
        SkipBlanks();
        if (pos_ < text_.size())
            Fail("unexpected " + Describe() + " after the end of the calculation");
        return e;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    // The number of live Nesting guards. Only ParseComparison and a unary minus take one, so each
    // "(" and each "-" in a row adds a level.
    int depth_ = 0;

    // pos_ is read when throwing, so a caller that wants the error to point elsewhere moves pos_
    // first, as ParseText does.
    [[noreturn]] void Fail(const std::string& what) const {
        throw SyntaxError("syntax error at character " + std::to_string(pos_ + 1) + ": " + what, pos_);
    }

    // The token at the current position, for messages.
    std::string Describe() const {
        if (pos_ >= text_.size())
            return "end of the calculation";
        // A name-like token is shown whole, as in "abc". Anything else is shown as one byte plus
        // the UTF-8 continuation bytes (10xxxxxx) after it, so a multibyte character is never cut
        // in half.
        size_t end = pos_ + 1;
        if (IsNameChar(text_[pos_]))
            while (end < text_.size() && IsNameChar(text_[end]))
                ++end;
        while (end < text_.size() && (static_cast<unsigned char>(text_[end]) & 0xC0) == 0x80)
            ++end; // keep a UTF-8 character whole
        return "\"" + std::string(text_.substr(pos_, end - pos_)) + "\"";
    }

    // Only space, tab, CR and LF count as blanks; the pilcrow does not.
    void SkipBlanks() {
        while (pos_ < text_.size() &&
               (text_[pos_] == ' ' || text_[pos_] == '\t' || text_[pos_] == '\r' || text_[pos_] == '\n'))
            ++pos_;
    }

    // Consumes `token` (after blanks) when it is next.
    bool Accept(std::string_view token) {
        SkipBlanks();
        // substr clamps at the end of the text, so a token running past the end compares unequal
        // instead of throwing.
        if (text_.substr(pos_, token.size()) != token)
            return false;
        pos_ += token.size();
        return true;
    }

    void Expect(std::string_view token) {
        if (!Accept(token))
            Fail("expected \"" + std::string(token) + "\" but found " + Describe());
    }

    // position is the offset of the node's first character; MakeBinary reuses the left operand's
    // offset.
    static ExprPtr Make(Expr::Kind kind, size_t position) {
        auto e = std::make_unique<Expr>();
        e->kind = kind;
        e->position = position;
        return e;
    }

    static ExprPtr MakeBinary(BinaryOp op, ExprPtr left, ExprPtr right) {
        ExprPtr e = Make(Expr::Kind::Binary, left->position);
        e->op = op;
        e->args.push_back(std::move(left));
        e->args.push_back(std::move(right));
        return e;
    }

    // The constructor throws when one more level would pass kMaxDepth. The destructor gives the
    // level back on return or unwind, so depth_ counts only the levels still on the stack.
    struct Nesting {
        explicit Nesting(Parser& p) : parser(p) {
            if (++parser.depth_ > kMaxDepth)
                parser.Fail("the calculation is nested too deeply");
        }
        ~Nesting() { --parser.depth_; }
        Parser& parser;
    };

    // Comparisons chain left to right, so "1 < 2 < 3" reads as (< (< 1 2) 3).
    ExprPtr ParseComparison() {
        Nesting nesting(*this);
        ExprPtr left = ParseConcat();
        for (;;) {
            BinaryOp op;
            // Two-character operators first, so "<=" is not read as "<".
            if (Accept("<>"))
                op = BinaryOp::NotEqual;
            else if (Accept("<="))
                op = BinaryOp::LessEqual;
            else if (Accept(">="))
                op = BinaryOp::GreaterEqual;
            else if (Accept("="))
                op = BinaryOp::Equal;
            else if (Accept("<"))
                op = BinaryOp::Less;
            else if (Accept(">"))
                op = BinaryOp::Greater;
            else
                return left;
            left = MakeBinary(op, std::move(left), ParseConcat());
        }
    }

    // & binds looser than + and -, so "\"a\" & 1 + 2" joins 'a' with the sum.
    ExprPtr ParseConcat() {
        ExprPtr left = ParseSum();
        while (Accept("&"))
            left = MakeBinary(BinaryOp::Concat, std::move(left), ParseSum());
        return left;
    }

    ExprPtr ParseSum() {
        ExprPtr left = ParseProduct();
        for (;;) {
            if (Accept("+"))
                left = MakeBinary(BinaryOp::Add, std::move(left), ParseProduct());
            else if (Accept("-"))
                left = MakeBinary(BinaryOp::Subtract, std::move(left), ParseProduct());
            else
                return left;
        }
    }

    ExprPtr ParseProduct() {
        ExprPtr left = ParseUnary();
        for (;;) {
            if (Accept("*"))
                left = MakeBinary(BinaryOp::Multiply, std::move(left), ParseUnary());
            else if (Accept("/"))
                left = MakeBinary(BinaryOp::Divide, std::move(left), ParseUnary());
            else
                return left;
        }
    }

    ExprPtr ParseUnary() {
        SkipBlanks();
        // start is taken after the blanks, so a negated literal points at its minus sign.
        size_t start = pos_;
        if (!Accept("-"))
            return ParsePrimary();
        Nesting nesting(*this);
        ExprPtr operand = ParseUnary();
        // A minus is folded into an unsigned number literal, so "- 3" becomes the literal -3. A
        // literal that already has its sign is wrapped instead, so "--3" gives (neg -3). text is
        // never empty here, because ParsePrimary only starts a number at a digit or ".".
        if (operand->kind == Expr::Kind::Number && operand->text[0] != '-') {
            operand->text.insert(0, "-"); // a negative number literal
            operand->position = start;
            return operand;
        }
        ExprPtr e = Make(Expr::Kind::Negate, start);
        e->args.push_back(std::move(operand));
        return e;
    }

    ExprPtr ParsePrimary() {
        SkipBlanks();
        if (pos_ >= text_.size())
            Fail("expected a value but found the end of the calculation");
        // The first character alone picks the rule: a quote starts text, a digit or "." followed
        // by a digit starts a number, "$" a variable, a letter or "_" a name, and "(" a group.
        char c = text_[pos_];
        if (c == '"')
            return ParseText();
        if (IsDigit(c) || (c == '.' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1])))
            return ParseNumber();
        if (c == '$')
            return ParseVariable();
        if (IsNameStart(c))
            return ParseCall();
        // A group makes no node of its own; the inner tree is returned, and the grouping shows
        // only in its shape.
        if (c == '(') {
            ++pos_;
            ExprPtr inner = ParseComparison();
            Expect(")");
            return inner;
        }
        Fail("expected a value but found " + Describe());
    }

    ExprPtr ParseText() {
        ExprPtr e = Make(Expr::Kind::Text, pos_);
        ++pos_; // opening quote
        for (;;) {
            if (pos_ >= text_.size()) {
                // Moves pos_ back to the opening quote, so the error points where the text starts
                // (offset 0 for "\"open").
                pos_ = e->position;
                Fail("the text starting here has no closing quote");
            }
            char c = text_[pos_];
            if (c == '"') {
                ++pos_;
                return e;
            }
            if (c == '\\' && pos_ + 1 < text_.size() && (text_[pos_ + 1] == '"' || text_[pos_ + 1] == '\\')) {
                e->text += text_[pos_ + 1];
                pos_ += 2;
            } else if (text_.substr(pos_, kPilcrow.size()) == kPilcrow) {
                e->text += '\r';
                pos_ += kPilcrow.size();
            } else {
                e->text += c;
                ++pos_;
            }
        }
    }

    ExprPtr ParseNumber() {
        // The literal keeps its written spelling, so "12.50" stays "12.50"; at most one "." is
        // read.
        ExprPtr e = Make(Expr::Kind::Number, pos_);
        size_t start = pos_;
        while (pos_ < text_.size() && IsDigit(text_[pos_]))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            while (pos_ < text_.size() && IsDigit(text_[pos_]))
                ++pos_;
        }
        e->text = text_.substr(start, pos_ - start);
        // A letter, digit, "_" or second "." right after the literal is refused at that offset:
        // "12abc" fails at 2 and "1.2.3" fails at 3.
        if (pos_ < text_.size() && (IsNameChar(text_[pos_]) || text_[pos_] == '.'))
            Fail("malformed number");
        return e;
    }

    ExprPtr ParseVariable() {
        ExprPtr e = Make(Expr::Kind::Variable, pos_);
        ++pos_; // "$"
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_]))
            ++pos_;
        // A "$" with no name after it fails at offset 1, just past the sign.
        if (pos_ == start)
            Fail("expected a variable name after \"$\"");
        e->text = text_.substr(start, pos_ - start);
        return e;
    }

    ExprPtr ParseCall() {
        ExprPtr e = Make(Expr::Kind::Call, pos_);
        size_t start = pos_;
        while (pos_ < text_.size() && IsNameChar(text_[pos_]))
            ++pos_;
        e->text = text_.substr(start, pos_ - start);
        // Without parentheses hasParentheses stays false, which is how a bare name differs from "F
        // ( )".
        if (!Accept("("))
            return e; // a function without parameters, or the name given to Get
        e->hasParentheses = true;
        if (Accept(")"))
            return e;
        do {
            // Parameters are full calculations separated by ";". An empty one, as in ";;", fails
            // in ParsePrimary at the second ";".
            e->args.push_back(ParseComparison());
        } while (Accept(";"));
        Expect(")");
        return e;
    }
};

} // namespace

// Each call uses a fresh Parser, so no position or depth carries over between calls; errors come
// out as SyntaxError.
ExprPtr Parse(std::string_view text) {
    return Parser(text).ParseAll();
}

} // namespace hostapi::calc
