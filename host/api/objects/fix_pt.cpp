// The FM_ operations of FixPt.
#include "objects/fix_pt.h"

#include "hostapi/fm_api.h"
#include "hostapi/status.h"
#include "objects/boundary.h"

#include <algorithm>

using namespace hostapi::objects;

namespace {

// Maps Decimal::Compare's −1, 0 or 1 to a bool by comparing it with 0 through the given predicate,
// so the six relational functions differ only in their lambda; false is the fallback passed to
// Guarded.
template <typename Compare>
bool CompareNumbers(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err, Compare compare) {
    return Guarded(err, false, [&] { return compare(Need(self).value.Compare(Need(that).value), 0); });
}

template <typename Operation>
void Arithmetic(const HostFixPt* self, const HostFixPt* arg, HostFixPt* result, HostExceptionRecord* err,
                Operation operation) {
    GuardedVoid(err, [&] {
        const HostFixPt& a = Need(self);
        const HostFixPt& b = Need(arg);
        HostFixPt& out = Need(result);
        // The value is computed before out is written, so an operation that throws (a result too
        // large) leaves out unchanged. Both operands are also read before a result that is the
        // same object as one of them is overwritten.
        Decimal value = operation(a.value, b.value);
        // Precision is kept apart from the value: sums, differences and products are exact, and
        // only the larger operand precision is recorded, e.g. 2 and 5 give 5.
        out.precision = std::max(a.precision, b.precision);
        out.value = std::move(value);
    });
}

} // namespace

HostFixPt* FM_FixPt_Constructor1(int32_t val, int32_t precision, HostExceptionRecord* err) {
    return Guarded<HostFixPt*>(err, nullptr, [&] {
        // The precision goes through ClampPrecision, while the integer value is exact.
        return NewObject<HostFixPt>(
            HostFixPt{Decimal::FromInteger(val), HostFixPt::ClampPrecision(precision)});
    });
}

HostFixPt* FM_FixPt_Constructor2(int32_t val, const HostFixPt* precisionExample, HostExceptionRecord* err) {
    return Guarded<HostFixPt*>(err, nullptr, [&] {
        // Only the precision of the example is used; its value is ignored.
        return NewObject<HostFixPt>(HostFixPt{Decimal::FromInteger(val), Need(precisionExample).precision});
    });
}

void FM_FixPt_AssignInt(HostFixPt* self, int32_t that, HostExceptionRecord* err) {
    Update(self, err, [&](HostFixPt& n) { n.value = Decimal::FromInteger(that); });
}

void FM_FixPt_AssignDouble(HostFixPt* self, double that, HostExceptionRecord* err) {
    // FromDouble stores the shortest decimal form of the double, so 0.1 is exactly 0.1; an
    // infinity or NaN throws inside the lambda given to Update.
    Update(self, err, [&](HostFixPt& n) { n.value = Decimal::FromDouble(that); });
}

void FM_FixPt_AssignFixPt(HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    // Copies both value and precision.
    Update(self, err, [&](HostFixPt& n) { n = Need(that); });
}

bool FM_FixPt_operatorEQ(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c == z; });
}

bool FM_FixPt_operatorNE(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c != z; });
}

bool FM_FixPt_operatorLT(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c < z; });
}

bool FM_FixPt_operatorLE(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c <= z; });
}

bool FM_FixPt_operatorGT(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c > z; });
}

bool FM_FixPt_operatorGE(const HostFixPt* self, const HostFixPt* that, HostExceptionRecord* err) {
    return CompareNumbers(self, that, err, [](int c, int z) { return c >= z; });
}

void FM_FixPt_Increment(HostFixPt* self, int32_t n, HostExceptionRecord* err) {
    // The integer is added exactly; the precision is left as it was.
    Update(self, err, [&](HostFixPt& x) { x.value = x.value + Decimal::FromInteger(n); });
}

void FM_FixPt_Decrement(HostFixPt* self, int32_t n, HostExceptionRecord* err) {
    Update(self, err, [&](HostFixPt& x) { x.value = x.value - Decimal::FromInteger(n); });
}

void FM_FixPt_Negate(HostFixPt* self, HostExceptionRecord* err) {
    Update(self, err, [](HostFixPt& x) { x.value = x.value.Negated(); });
}

int32_t FM_FixPt_GetPrecision(const HostFixPt* self, HostExceptionRecord* err) {
    return Query(self, err, int32_t{0}, [](const HostFixPt& x) { return x.precision; });
}

void FM_FixPt_SetPrecision(HostFixPt* self, int32_t precision, HostExceptionRecord* err) {
    // Only the precision field changes; the stored value is not rounded to it.
    Update(self, err, [&](HostFixPt& x) { x.precision = HostFixPt::ClampPrecision(precision); });
}

void FM_FixPt_Add(const HostFixPt* self, const HostFixPt* arg, HostFixPt* result, HostExceptionRecord* err) {
    Arithmetic(self, arg, result, err, [](const Decimal& a, const Decimal& b) { return a + b; });
}

void FM_FixPt_Subtract(const HostFixPt* self, const HostFixPt* arg, HostFixPt* result,
                       HostExceptionRecord* err) {
    Arithmetic(self, arg, result, err, [](const Decimal& a, const Decimal& b) { return a - b; });
}

void FM_FixPt_Multiply(const HostFixPt* self, const HostFixPt* arg, HostFixPt* result,
                       HostExceptionRecord* err) {
    Arithmetic(self, arg, result, err, [](const Decimal& a, const Decimal& b) { return a * b; });
}

// Answers kHostStatusInvalid for a division by zero and leaves the result unchanged.
int16_t FM_FixPt_Divide(const HostFixPt* self, const HostFixPt* arg, HostFixPt* result,
                        HostExceptionRecord* err) {
    return Guarded(err, int16_t{kHostStatusInvalid}, [&]() -> int16_t {
        const HostFixPt& a = Need(self);
        const HostFixPt& b = Need(arg);
        HostFixPt& out = Need(result);
        // The larger precision sets both the result precision and the number of fraction digits
        // the quotient is rounded to, e.g. 1 / 3 with precisions 2 and 0 gives 0.33.
        const int32_t precision = std::max(a.precision, b.precision);
        auto quotient = a.value.DividedBy(b.value, precision);
        // A zero divisor returns before out is touched.
        if (!quotient) {
            return kHostStatusInvalid;
        }
        out.value = std::move(*quotient);
        out.precision = precision;
        return kHostStatusNoError;
    });
}

bool FM_FixPt_AsBool(const HostFixPt* self, HostExceptionRecord* err) {
    return Query(self, err, false, [](const HostFixPt& x) { return !x.value.IsZero(); });
}

int32_t FM_FixPt_AsLong(const HostFixPt* self, HostExceptionRecord* err) {
    // Truncates toward zero and saturates, so −2.7 gives −2 and values beyond int32 give its
    // bound.
    return Query(self, err, int32_t{0}, [](const HostFixPt& x) { return x.value.ToInt32(); });
}

double FM_FixPt_AsFloat(const HostFixPt* self, HostExceptionRecord* err) {
    return Query(self, err, 0.0, [](const HostFixPt& x) { return x.value.ToDouble(); });
}

void FM_FixPt_Delete(HostFixPt* self, HostExceptionRecord*) {
    // The exception record is unused here.
    DeleteObject(self);
}
