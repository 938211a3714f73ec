// The C++ wrappers of the expression environment: evaluating a calculation, and registering external
// functions and script steps with the host.
#pragma once

#include "hostapi/host_base.h"
#include "hostapi/host_data.h"
#include "hostapi/host_text.h"
#include "hostapi/host_values.h"

namespace host {

class ConstExprEnvRef : public detail::Handle<HostExprEnv> {
public:
    explicit ConstExprEnvRef(const HostExprEnv* p) : Handle(p) {}

    // Evaluates a calculation into result; answers the host's error code (0 success).
    int16_t Evaluate(ConstTextRef expression, DataRef result) const {
        // The host writes the value into result; a failure is answered as one of the kCalc codes
        // (kCalcSyntax, kCalcUnknownFunction and so on), not through the return of detail::Call
        // alone.
        return detail::Call([&](HostExceptionRecord* e) {
            return FM_ExprEnv_Evaluate(p_, expression.get(), result.get(), e);
        });
    }
    uint64_t SessionID() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_ExprEnv_SessionID(p_, e); });
    }
    uint64_t FileID() const {
        return detail::Call([&](HostExceptionRecord* e) { return FM_ExprEnv_FileID(p_, e); });
    }
};

// ExprEnvRef adds get(), which answers the same pointer as a mutable HostExprEnv*, for calls that
// need a writable environment.
class ExprEnvRef : public ConstExprEnvRef {
public:
    explicit ExprEnvRef(HostExprEnv* p) : ConstExprEnvRef(p) {}
    HostExprEnv* get() const { return p_; }
};

// Owns a new environment from FM_ExprEnv_Constructor1 and hands Owned FM_ExprEnv_Delete as the
// function that releases it; it can be used wherever an ExprEnvRef view is taken.
class ExprEnv : public detail::Owned<ExprEnvRef, HostExprEnv, FM_ExprEnv_Delete> {
public:
    ExprEnv()
        : Owned(detail::CallForObject([](HostExceptionRecord* e) { return FM_ExprEnv_Constructor1(e); })) {}
};

// Registration, keyed by the plug-in's id. Each answers the host's error code (0 success).
inline int16_t RegisterExternalFunction(ConstQuadCharRef pluginId, int16_t functionId, ConstTextRef name,
                                        ConstTextRef prototype, ConstTextRef description, int16_t minArgs,
                                        int16_t maxArgs, uint32_t flags, ExternalFunctionHandler handler) {
    return detail::Call([&](HostExceptionRecord* e) {
        // A null description chooses the entry point that takes none; any other description goes
        // to the Ex variant, which is the only one of the two that passes it on.
        if (!description)
            return FM_ExprEnv_RegisterExternalFunction(pluginId.get(), functionId, name.get(),
                                                       prototype.get(), minArgs, maxArgs, flags, handler, e);
        return FM_ExprEnv_RegisterExternalFunctionEx(pluginId.get(), functionId, name.get(), prototype.get(),
                                                     description.get(), minArgs, maxArgs, flags, handler, e);
    });
}

// Unregistering an id that was never registered answers kRegistrationUnknown rather than success.
inline int16_t UnRegisterExternalFunction(ConstQuadCharRef pluginId, int16_t functionId) {
    return detail::Call([&](HostExceptionRecord* e) {
        return FM_ExprEnv_UnRegisterExternalFunction(pluginId.get(), functionId, e);
    });
}

inline int16_t RegisterScriptStep(ConstQuadCharRef pluginId, int16_t stepId, ConstTextRef name,
                                  ConstTextRef definition, ConstTextRef description, uint32_t flags,
                                  ExternalFunctionHandler handler) {
    // Unlike RegisterExternalFunction, there is one entry point here, so a null description is
    // passed to the host as it stands.
    return detail::Call([&](HostExceptionRecord* e) {
        return FM_ExprEnv_RegisterScriptStep(pluginId.get(), stepId, name.get(), definition.get(),
                                             description.get(), flags, handler, e);
    });
}

inline int16_t UnRegisterScriptStep(ConstQuadCharRef pluginId, int16_t stepId) {
    return detail::Call(
        [&](HostExceptionRecord* e) { return FM_ExprEnv_UnRegisterScriptStep(pluginId.get(), stepId, e); });
}

} // namespace host
