// The host's number: a decimal value and a precision, the number of fraction digits a division keeps
// (16 to 400, 16 for a new number). Sums, differences and products are exact; the result of an
// operation takes the larger precision of its operands.
#pragma once

#include "objects/decimal.h"

struct HostFixPt {
    static constexpr int32_t kDefaultPrecision = 16;
    static constexpr int32_t kMinPrecision = 16;
    static constexpr int32_t kMaxPrecision = hostapi::objects::Decimal::kMaxScale;

    hostapi::objects::Decimal value;
    int32_t precision = kDefaultPrecision;

    static int32_t ClampPrecision(int32_t p) {
        return p < kMinPrecision ? kMinPrecision : p > kMaxPrecision ? kMaxPrecision : p;
    }
};
