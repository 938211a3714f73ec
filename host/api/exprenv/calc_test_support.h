// Helpers of the expression environment's tests: environments, reading results, and a handler to
// register.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostapi/calc.h"
#include "hostapi/host.h"
#include "hostapi/registry.h"

namespace hostapi::testing_support {

// A fresh error record for a direct FM_ call.
inline HostExceptionRecord* Err() {
    static thread_local HostExceptionRecord err;
    err = {kHostErrorVersion, kHostErrorNone};
    return &err;
}

inline std::string TextOf(const HostData* data) {
    return host::ConstDataRef(data).GetAsText().ToUTF8();
}

struct EnvDeleter {
    void operator()(HostExprEnv* e) const { FM_ExprEnv_Delete(e, Err()); }
};
using Env = std::unique_ptr<HostExprEnv, EnvDeleter>;

inline Env MakeEnv(CalcContext* context) {
    Env env(FM_ExprEnv_Constructor1(Err()));
    AttachContext(env.get(), context);
    return env;
}

inline void SetResultText(HostData* result, const std::string& utf8) {
    host::DataRef(result).SetAsText(utf8, host::Locale(kLocaleCurrent));
}

// The parameters' texts joined by "|".
inline int16_t JoinHandler(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    host::ConstDataVectRef parameters(parms);
    std::string joined;
    for (uint32_t i = 0; i < parameters.Size(); ++i)
        joined += (i > 0 ? "|" : "") + parameters.AtAsText(i).ToUTF8();
    SetResultText(result, joined);
    return 0;
}

} // namespace hostapi::testing_support
