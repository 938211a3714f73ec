// An arbitrary-precision decimal number: the value behind the host's FixPt. Sums, differences and
// products are exact; quotients are rounded (half away from zero) to a given number of fraction
// digits. Values are bounded: at most kMaxIntegerDigits digits before the point (larger results throw
// InvalidArgument) and kMaxScale digits after it (longer results are rounded).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostapi::objects {

class Decimal {
public:
    static constexpr int32_t kMaxScale = 400;
    static constexpr size_t kMaxIntegerDigits = 1000;

    Decimal() = default; // zero
    static Decimal FromInteger(int64_t value);
    // Strict form: optional sign, digits with an optional point, an optional exponent ("e-5"),
    // surrounding blanks allowed. nullopt when the text is not such a number or exceeds the bounds.
    static std::optional<Decimal> Parse(std::string_view text);
    // The shortest decimal form that reads back as the same double (at most 17 significant digits).
    // Throws InvalidArgument for infinities and NaN.
    static Decimal FromDouble(double value);
    // The host's reading of a number inside a text: all its digits, its first decimal point and a
    // minus sign before the first digit; other characters are skipped ("abc12.5x" is 12.5, no digits 0).
    static Decimal FromDigitsIn(std::u16string_view text);

    // The shortest form: "-" for negatives, no trailing fraction zeros, "0" before a leading point.
    std::string ToString() const;
    double ToDouble() const;
    // Truncated toward zero and saturated to the int32 range.
    int32_t ToInt32() const;

    bool IsZero() const { return digits_.empty(); }
    bool IsNegative() const { return negative_; }
    int Compare(const Decimal& other) const;
    bool operator==(const Decimal& other) const { return Compare(other) == 0; }

    Decimal operator+(const Decimal& other) const;
    Decimal operator-(const Decimal& other) const;
    Decimal operator*(const Decimal& other) const;
    Decimal Negated() const;
    // this / divisor rounded to scale fraction digits; nullopt for division by zero.
    std::optional<Decimal> DividedBy(const Decimal& divisor, int32_t scale) const;
    // The value rounded half away from zero to at most scale fraction digits.
    Decimal RoundedTo(int32_t scale) const;
    // The value without its fraction (toward zero).
    Decimal Truncated() const { return RoundedDown(0); }

private:
    using Digits = std::vector<uint8_t>; // least significant first

    Decimal(bool negative, Digits digits, int32_t scale);
    Decimal RoundedDown(int32_t scale) const;
    void Normalize();
    static Decimal Sum(const Decimal& a, const Decimal& b, bool negateB);

    bool negative_ = false;
    Digits digits_;     // magnitude without high zeros; empty for zero
    int32_t scale_ = 0; // digits after the point; no trailing zero fraction digits
};

} // namespace hostapi::objects
