// The expression environment object behind the opaque HostExprEnv: the session context its calculations
// use, if any.
#pragma once

#include "hostapi/calc.h"

struct HostExprEnv {
    hostapi::CalcContext* context = nullptr;
};
