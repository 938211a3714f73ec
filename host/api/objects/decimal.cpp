/*
 * Decimal numbers are held as a sign, a vector of base-10 digits stored least significant first,
 * and a scale, which counts the fraction digits. Helpers in the anonymous namespace do unsigned
 * schoolbook arithmetic on such vectors, and they expect vectors without high zeros. The Decimal
 * methods line up the scales of two operands by shifting (multiplying by 10^n) before calling
 * these helpers. Each result is built through the private constructor, whose Normalize trims
 * zeros, makes zero canonical, rounds an overlong fraction and throws InvalidArgument when there
 * are too many integer digits.
 */
#include "objects/decimal.h"

#include "objects/boundary.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hostapi::objects {

namespace {

using Digits = std::vector<uint8_t>;

// Digits are least significant first, so high zeros sit at the back; zero ends as an empty vector,
// the form the other helpers and IsZero rely on.
void TrimHigh(Digits& d) {
    while (!d.empty() && d.back() == 0) {
        d.pop_back();
    }
}

// d × 10^n
Digits Shifted(const Digits& d, size_t n) {
    // Zero stays empty rather than becoming n zeros, which would give a high-zero vector that
    // CompareMagnitude's size test would misjudge.
    if (d.empty()) {
        return d;
    }
    // Zeros at the low end multiply by 10^n: {5,2} (25) shifted by 2 is {0,0,5,2}, or 2500.
    Digits out(n, 0);
    out.insert(out.end(), d.begin(), d.end());
    return out;
}

// Correct only for vectors without high zeros: then the longer one is larger, and equal lengths
// are compared from the most significant digit down; the result is -1, 0 or 1.
int CompareMagnitude(const Digits& a, const Digits& b) {
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    for (size_t i = a.size(); i-- > 0;) {
        if (a[i] != b[i]) {
            return a[i] < b[i] ? -1 : 1;
        }
    }
    return 0;
}

Digits AddMagnitude(const Digits& a, const Digits& b) {
    Digits out;
    out.reserve(std::max(a.size(), b.size()) + 1);
    unsigned carry = 0;
    // The loop runs on while a carry is left: 95 + 7 gives 2 carry 1, then 0 carry 1, then 1,
    // which is {2,0,1} = 102.
    for (size_t i = 0; i < std::max(a.size(), b.size()) || carry; ++i) {
        unsigned sum = carry + (i < a.size() ? a[i] : 0) + (i < b.size() ? b[i] : 0);
        out.push_back(static_cast<uint8_t>(sum % 10));
        carry = sum / 10;
    }
    TrimHigh(out);
    return out;
}

// a - b for a >= b
Digits SubtractMagnitude(const Digits& a, const Digits& b) {
    Digits out(a);
    int borrow = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        int d = out[i] - borrow - (i < b.size() ? b[i] : 0);
        borrow = d < 0 ? 1 : 0;
        out[i] = static_cast<uint8_t>(d + borrow * 10);
    }
    TrimHigh(out);
    return out;
}

Digits MultiplyMagnitude(const Digits& a, const Digits& b) {
    // A product with zero is the empty vector, the canonical zero.
    if (a.empty() || b.empty()) {
        return {};
    }
    // The a.size() + b.size() columns hold every product position; each column sums digit products
    // of at most 81 before the carrying passes.
    std::vector<uint32_t> acc(a.size() + b.size(), 0);
    for (size_t i = 0; i < a.size(); ++i) {
        for (size_t j = 0; j < b.size(); ++j) {
            acc[i + j] += uint32_t{a[i]} * b[j];
        }
        // Carry now and then so that the sums stay far below the limit of 32 bits.
        if (i % 1024 == 1023) {
            for (size_t k = 0; k + 1 < acc.size(); ++k) {
                acc[k + 1] += acc[k] / 10;
                acc[k] %= 10;
            }
        }
    }
    // A last pass with a 64-bit carry turns each column sum into one digit.
    Digits out(acc.size());
    uint64_t carry = 0;
    for (size_t k = 0; k < acc.size(); ++k) {
        uint64_t v = acc[k] + carry;
        out[k] = static_cast<uint8_t>(v % 10);
        carry = v / 10;
    }
    TrimHigh(out);
    return out;
}

// floor(a / b) for b != 0, by long division.
Digits DivideMagnitude(const Digits& a, const Digits& b) {
    Digits quotient(a.size(), 0);
    Digits remainder;
    for (size_t i = a.size(); i-- > 0;) {
        remainder.insert(remainder.begin(), a[i]);
        TrimHigh(remainder);
        uint8_t q = 0;
        while (CompareMagnitude(remainder, b) >= 0) {
            remainder = SubtractMagnitude(remainder, b);
            ++q;
        }
        quotient[i] = q;
    }
    TrimHigh(quotient);
    return quotient;
}

// Reverses the text into least-significant-first order and maps ASCII '0'..'9' to 0..9; the text
// must hold only digits.
Digits FromDecimalText(std::string_view digitsMostSignificantFirst) {
    Digits d(digitsMostSignificantFirst.rbegin(), digitsMostSignificantFirst.rend());
    for (auto& c : d) {
        c = static_cast<uint8_t>(c - '0');
    }
    TrimHigh(d);
    return d;
}

bool IsDigit(char32_t c) {
    return c >= '0' && c <= '9';
}

} // namespace

Decimal::Decimal(bool negative, Digits digits, int32_t scale)
    : negative_(negative), digits_(std::move(digits)), scale_(scale) {
    // Every result built from parts goes through here, so the invariants of Normalize hold for
    // each Decimal made this way.
    Normalize();
}

void Decimal::Normalize() {
    TrimHigh(digits_);
    size_t zeros = 0;
    // Only low zeros that are fraction digits are removed. 1.500 (digits {0,0,5,1}, scale 3)
    // becomes {5,1}, scale 1; 500 at scale 0 keeps its zeros.
    while (zeros < digits_.size() && static_cast<int32_t>(zeros) < scale_ && digits_[zeros] == 0) {
        ++zeros;
    }
    digits_.erase(digits_.begin(), digits_.begin() + static_cast<std::ptrdiff_t>(zeros));
    scale_ -= static_cast<int32_t>(zeros);
    if (digits_.empty()) {
        negative_ = false;
        scale_ = 0;
    }
    // RoundedTo builds its result through the constructor again, this time with a scale of at most
    // kMaxScale.
    if (scale_ > kMaxScale) {
        *this = RoundedTo(kMaxScale);
    }
    // The integer digit count is size − scale; above kMaxIntegerDigits the value is refused.
    if (digits_.size() > kMaxIntegerDigits + static_cast<size_t>(scale_)) {
        throw InvalidArgument("number too large");
    }
}

Decimal Decimal::FromInteger(int64_t value) {
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also handles INT64_MIN, whose magnitude 2^63 has no int64
    // form.
    uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    Digits d;
    while (magnitude != 0) {
        d.push_back(static_cast<uint8_t>(magnitude % 10));
        magnitude /= 10;
    }
    return Decimal(negative, std::move(d), 0);
}

// The mantissa is read as digits plus at most one point, each fraction digit adding 1 to scale.
// The exponent is then subtracted from scale. "1.5e3" gives digits "15" at scale 1 − 3 = −2, which
// is shifted to 1500 at scale 0; "2e-3" gives 2 at scale 3, or 0.002.
std::optional<Decimal> Decimal::Parse(std::string_view text) {
    auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    bool negative = false;
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    std::string digits;
    int64_t scale = 0;
    bool point = false;
    size_t i = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(static_cast<unsigned char>(c))) {
            digits.push_back(c);
            scale += point ? 1 : 0;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            // A second point or any other character stops the mantissa, and it must then start an
            // exponent.
            break;
        }
    }
    // Texts without a digit, such as "", "-" or ".", are refused; ".5" is accepted.
    if (digits.empty()) {
        return std::nullopt;
    }
    if (i < text.size()) {
        if (text[i] != 'e' && text[i] != 'E') {
            return std::nullopt;
        }
        int exponent = 0;
        std::string_view rest = text.substr(i + 1);
        // The '+' is removed here because std::from_chars does not accept a leading plus; an empty
        // rest ("1e") is refused below.
        if (!rest.empty() && rest[0] == '+') {
            rest.remove_prefix(1);
        }
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), exponent);
        if (ec != std::errc() || end != rest.data() + rest.size() || rest.empty()) {
            return std::nullopt;
        }
        const int64_t bound = kMaxIntegerDigits + kMaxScale + 1;
        // With bound = kMaxIntegerDigits + kMaxScale + 1, exponents outside [−2·bound, bound] are
        // refused; this also limits how many zeros Shifted can add.
        if (exponent > bound || exponent < -2 * bound) {
            return std::nullopt;
        }
        scale -= exponent;
    }
    Digits magnitude = FromDecimalText(digits);
    if (scale < 0) {
        magnitude = Shifted(magnitude, static_cast<size_t>(-scale));
        scale = 0;
    }
    // A value below 10^-(kMaxScale + 1) rounds to zero.
    if (scale > static_cast<int64_t>(digits.size()) + kMaxScale) {
        return Decimal();
    }
    // Too many integer digits make Normalize throw; Parse reports that as nullopt instead.
    try {
        return Decimal(negative, std::move(magnitude), static_cast<int32_t>(scale));
    } catch (const InvalidArgument&) {
        return std::nullopt;
    }
}

Decimal Decimal::FromDouble(double value) {
    if (!std::isfinite(value)) {
        throw InvalidArgument("not a finite number");
    }
    char buffer[64];
    // std::to_chars without a format writes the shortest text that reads back as the same double,
    // e.g. "0.1" or "1e+300"; Parse reads both forms, so 0.1 becomes exactly one tenth.
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    if (ec != std::errc()) {
        throw InvalidArgument("number cannot be written");
    }
    auto parsed = Parse(std::string_view(buffer, static_cast<size_t>(end - buffer)));
    if (!parsed) {
        throw InvalidArgument("number out of range");
    }
    return *parsed;
}

Decimal Decimal::FromDigitsIn(std::u16string_view text) {
    std::string digits;
    int32_t scale = 0;
    bool point = false;
    bool negative = false;
    bool sawDigit = false;
    for (char16_t c : text) {
        if (IsDigit(c)) {
            sawDigit = true;
            // Leading integer zeros are skipped so that digits.size() − scale counts only
            // significant integer digits: "x-0.50" gives negative, digits "50", scale 2, which
            // Normalize makes −0.5.
            if (c == u'0' && digits.empty() && !point) {
                continue;
            }
            if (point && scale >= 2 * kMaxScale) {
                continue; // far beyond what is kept: these digits cannot change the rounded value
            }
            digits.push_back(static_cast<char>(c));
            scale += point ? 1 : 0;
        } else if (c == u'.' && !point) {
            point = true;
        } else if (c == u'-' && !sawDigit && !point) {
            negative = true;
        }
    }
    // The integer part is checked before digits are converted, so an overlong number is refused at
    // once.
    if (digits.size() - static_cast<size_t>(scale) > kMaxIntegerDigits) {
        throw InvalidArgument("number too large");
    }
    return Decimal(negative, FromDecimalText(digits), scale);
}

std::string Decimal::ToString() const {
    if (digits_.empty()) {
        return "0";
    }
    std::string out = negative_ ? "-" : "";
    const auto scale = static_cast<size_t>(scale_);
    // When the value is below 1, "0." is written with scale − size zeros before the digits, e.g.
    // {5} at scale 3 gives "0.005".
    if (digits_.size() <= scale) {
        out += "0.";
        out.append(scale - digits_.size(), '0');
    }
    for (size_t i = digits_.size(); i-- > 0;) {
        out.push_back(static_cast<char>('0' + digits_[i]));
        // The point follows the digit at index scale: {5,2,1} at scale 1 gives "1", "2", ".", "5",
        // which is "12.5".
        if (i == scale && i != 0 && digits_.size() > scale) {
            out.push_back('.');
        }
    }
    return out;
}

double Decimal::ToDouble() const {
    const std::string text = ToString();
    // Converts through the decimal text, so the double comes from the C library's strtod reading
    // of ToString.
    return std::strtod(text.c_str(), nullptr);
}

int32_t Decimal::ToInt32() const {
    const Decimal whole = Truncated();
    // More than 10 integer digits always exceed int32, so the result saturates by sign; otherwise
    // the value is built in int64 and clamped, e.g. 3000000000 gives 2147483647 and −7.9 gives −7.
    if (whole.digits_.size() > 10) {
        return negative_ ? std::numeric_limits<int32_t>::min() : std::numeric_limits<int32_t>::max();
    }
    int64_t value = 0;
    for (size_t i = whole.digits_.size(); i-- > 0;) {
        value = value * 10 + whole.digits_[i];
    }
    value = negative_ ? -value : value;
    return static_cast<int32_t>(
        std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

int Decimal::Compare(const Decimal& other) const {
    // Zero is never negative, so differing signs decide at once.
    if (negative_ != other.negative_) {
        return negative_ ? -1 : 1;
    }
    // Both values are shifted to the larger scale: 1.5 against 1.25 compares 150 with 125 and
    // returns 1. For negatives the result is flipped.
    const int32_t scale = std::max(scale_, other.scale_);
    const int magnitude = CompareMagnitude(Shifted(digits_, static_cast<size_t>(scale - scale_)),
                                           Shifted(other.digits_, static_cast<size_t>(scale - other.scale_)));
    return negative_ ? -magnitude : magnitude;
}

// For a − b, b's sign is flipped. Like signs add; unlike signs subtract the smaller magnitude from
// the larger and take that operand's sign. For 1.5 − 2.25, 150 < 225 gives 75 with b's flipped
// sign, which is −0.75.
Decimal Decimal::Sum(const Decimal& a, const Decimal& b, bool negateB) {
    const int32_t scale = std::max(a.scale_, b.scale_);
    Digits x = Shifted(a.digits_, static_cast<size_t>(scale - a.scale_));
    Digits y = Shifted(b.digits_, static_cast<size_t>(scale - b.scale_));
    const bool bNegative = negateB ? !b.negative_ : b.negative_;
    if (a.negative_ == bNegative) {
        return Decimal(a.negative_, AddMagnitude(x, y), scale);
    }
    if (CompareMagnitude(x, y) >= 0) {
        return Decimal(a.negative_, SubtractMagnitude(x, y), scale);
    }
    return Decimal(bNegative, SubtractMagnitude(y, x), scale);
}

Decimal Decimal::operator+(const Decimal& other) const {
    return Sum(*this, other, false);
}

Decimal Decimal::operator-(const Decimal& other) const {
    return Sum(*this, other, true);
}

Decimal Decimal::operator*(const Decimal& other) const {
    // The digits multiply and the scales add: 1.5 × 0.25 is 15 × 25 = 375 at scale 3, or 0.375;
    // the sign is negative only when exactly one operand is negative.
    return Decimal(negative_ != other.negative_, MultiplyMagnitude(digits_, other.digits_),
                   scale_ + other.scale_);
}

Decimal Decimal::Negated() const {
    Decimal out = *this;
    // Zero stays non-negative.
    out.negative_ = !out.digits_.empty() && !negative_;
    return out;
}

std::optional<Decimal> Decimal::DividedBy(const Decimal& divisor, int32_t scale) const {
    if (divisor.IsZero()) {
        return std::nullopt;
    }
    scale = std::clamp(scale, 0, kMaxScale);
    // (A / 10^sa) / (B / 10^sb) to scale + 1 digits = A × 10^(sb + scale + 1) / (B × 10^sa), then rounded.
    const Digits numerator = Shifted(digits_, static_cast<size_t>(divisor.scale_ + scale + 1));
    const Digits denominator = Shifted(divisor.digits_, static_cast<size_t>(scale_));
    Digits quotient = DivideMagnitude(numerator, denominator);
    // The lowest quotient digit is the extra guard digit. Rounding the magnitude and then applying
    // the sign gives half away from zero. For 2 / 3 at scale 2, 2000 / 3 = 666; the guard 6 rounds
    // 66 up to 67, which is 0.67.
    const bool roundUp = !quotient.empty() && quotient[0] >= 5;
    if (!quotient.empty()) {
        quotient.erase(quotient.begin());
    }
    if (roundUp) {
        quotient = AddMagnitude(quotient, Digits{1});
    }
    return Decimal(negative_ != divisor.negative_, std::move(quotient), scale);
}

Decimal Decimal::RoundedDown(int32_t scale) const {
    if (scale_ <= scale) {
        return *this;
    }
    // Removing the low drop digits truncates the magnitude toward zero. 12.75 to scale 0 drops
    // {5,7} and keeps 12; dropping every digit gives zero.
    const auto drop = static_cast<size_t>(scale_ - scale);
    Digits kept;
    if (drop < digits_.size()) {
        kept.assign(digits_.begin() + static_cast<std::ptrdiff_t>(drop), digits_.end());
    }
    return Decimal(negative_, std::move(kept), scale);
}

Decimal Decimal::RoundedTo(int32_t scale) const {
    if (scale_ <= scale) {
        return *this;
    }
    const auto drop = static_cast<size_t>(scale_ - scale);
    // first is the highest dropped digit; when every digit is dropped it is taken as 0.
    const uint8_t first = drop - 1 < digits_.size() ? digits_[drop - 1] : 0;
    Decimal out = RoundedDown(scale);
    if (first >= 5) {
        // RoundedDown's Normalize may have trimmed fraction zeros, so out is shifted back to the
        // target scale before one unit is added. For 1.05 to scale 1, 1.0 became 1 at scale 0, is
        // shifted to 10, and 10 + 1 gives 1.1.
        out.digits_ = AddMagnitude(Shifted(out.digits_, static_cast<size_t>(scale - out.scale_)), Digits{1});
        out.scale_ = scale;
        // The sign is restored because rounding down may have produced zero, which is
        // non-negative: −0.05 to scale 1 becomes 0.1 and then −0.1.
        out.negative_ = negative_;
        out.Normalize();
    }
    return out;
}

} // namespace hostapi::objects
