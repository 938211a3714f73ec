// Helpers of the expression environment's tests: environments, reading results, and a handler to
// register.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi/calc.h"
#include "hostapi/host.h"
#include "hostapi/registry.h"

namespace hostapi::testing_support {

// A test case's text as part of a test's name: letters and digits as they are, operators, quotes and
// other characters spelled out, every other run of characters "_".
inline std::string CaseName(std::string_view text) {
    std::string name;
    for (char c : text) {
        const char* word = nullptr;
        switch (c) {
        case '"':
            word = "Q";
            break;
        case '$':
            word = "S";
            break;
        case '+':
            word = "Plus";
            break;
        case '-':
            word = "Minus";
            break;
        case '*':
            word = "Times";
            break;
        case '/':
            word = "Div";
            break;
        case '&':
            word = "Amp";
            break;
        case '=':
            word = "Eq";
            break;
        case '<':
            word = "Lt";
            break;
        case '>':
            word = "Gt";
            break;
        case ';':
            word = "Semi";
            break;
        case '.':
            word = "Dot";
            break;
        case '\\':
            word = "Bs";
            break;
        case '#':
            word = "Hash";
            break;
        case '@':
            word = "At";
            break;
        default:
            break;
        }
        if ((c & 0xC0) == 0x80) // inside a UTF-8 character
            continue;
        if ((c & 0x80) != 0)
            word = "U";
        if (word != nullptr)
            name += word;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            name += c;
        else if (name.empty() || name.back() != '_')
            name += '_';
    }
    return name.empty() ? "Empty" : name;
}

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
