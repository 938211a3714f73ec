// The ExprEnv class of the host API: expression environments, the evaluation of calculations in them,
// and the registration of external functions and script steps (registry.h).
//
// Evaluate answers 0, or the code of a failed calculation (host_errors.h) and leaves the result as it
// was. The SQL operations are not offered by this host and answer kCalcNotSupported.
#include <optional>

#include "exprenv/expr_env.h"
#include "hostapi/fm_api.h"
#include "hostapi/host.h"
#include "hostapi/host_errors.h"
#include "hostapi/registry.h"
#include "objects/boundary.h"

namespace {

using namespace hostapi;
using hostapi::objects::DeleteObject;
using hostapi::objects::Guarded;
using hostapi::objects::NewObject;

// Null gives an empty string, so a missing name and an empty name reach the registry alike; the
// tests see kRegistrationInvalid for both.
std::string TextOrEmpty(const HostText* text) {
    return text != nullptr ? host::ConstTextRef(text).ToUTF8() : std::string();
}

// Unlike TextOrEmpty, this keeps absence apart from empty text: a null description stays
// std::nullopt, and the tests check for that on registrations made without one.
std::optional<std::string> TextIfGiven(const HostText* text) {
    if (text == nullptr)
        return std::nullopt;
    return host::ConstTextRef(text).ToUTF8();
}

// A null plug-in id becomes a default FourCC; the test with a null id sees that registration
// answered with kRegistrationInvalid.
vell::FourCC CodeOrZero(const HostQuadChar* code) {
    return code != nullptr ? vell::FourCC(host::ConstQuadCharRef(code).AsUInt32()) : vell::FourCC();
}

// A function or step with what every registration carries; the caller adds what its kind has more.
template <typename Entry>
Entry Registered(const HostQuadChar* pluginId, int16_t id, const HostText* name, const HostText* description,
                 uint32_t flags, ExternalFunctionHandler handler) {
    Entry entry;
    entry.pluginId = CodeOrZero(pluginId);
    entry.id = id;
    entry.name = TextOrEmpty(name);
    // The description is the only optional field; the name always gets a string, empty if it was
    // not given.
    entry.description = TextIfGiven(description);
    entry.flags = flags;
    entry.handler = handler;
    return entry;
}

// Shared by both function registrations: kind tells the registry which entry point was used, and
// the plain one passes a null description.
int16_t RegisterFunction(RegistrationKind kind, const HostQuadChar* pluginId, int16_t functionId,
                         const HostText* name, const HostText* prototype, const HostText* description,
                         int16_t minArgs, int16_t maxArgs, uint32_t flags, ExternalFunctionHandler handler) {
    auto function = Registered<RegisteredFunction>(pluginId, functionId, name, description, flags, handler);
    function.prototype = TextOrEmpty(prototype);
    function.minArgs = minArgs;
    function.maxArgs = maxArgs;
    return Registry::Instance().RegisterFunction(kind, std::move(function));
}

} // namespace

extern "C" {

HostExprEnv* FM_ExprEnv_Constructor1(HostExceptionRecord* err) {
    // The new environment starts with no context, as expr_env.h declares; AttachContext sets one
    // afterwards, as the test helper MakeEnv does.
    return Guarded<HostExprEnv*>(err, nullptr, [] { return NewObject<HostExprEnv>(); });
}

void FM_ExprEnv_Delete(HostExprEnv* self, HostExceptionRecord*) {
    // The error record is not used; DeleteObject pairs with the NewObject of the constructor.
    DeleteObject(self);
}

int16_t FM_ExprEnv_Evaluate(const HostExprEnv* self, const HostText* expression, HostData* result,
                            HostExceptionRecord* err) {
    return Guarded<int16_t>(err, kCalcHostFailure, [&]() -> int16_t {
        // Missing arguments are a calculation answer, not a host error: the test gets
        // kCalcNoEnvironment while err stays at kHostErrorNone.
        if (self == nullptr || expression == nullptr || result == nullptr)
            return kCalcNoEnvironment;
        Evaluation evaluation = Evaluate(host::ConstTextRef(expression).ToUTF8(), self);
        // On failure the result is left untouched, so the caller's earlier value survives. The
        // test shows this with "a2", which stays after an unknown Get. On success, the value,
        // native type and locale are copied in.
        if (evaluation.ok())
            CopyDataValue(evaluation.value.get(), result);
        return evaluation.code;
    });
}

int16_t FM_ExprEnv_ExecuteFileSQL(const HostExprEnv*, const HostText*, const HostText*, const HostDataVect*,
                                  HostData*, HostExceptionRecord*) {
    // Every argument is ignored, even a null environment, so the answer is always
    // kCalcNotSupported.
    return kCalcNotSupported;
}

int16_t FM_ExprEnv_ExecuteFileSQLTextResult(const HostExprEnv*, const HostText*, const HostText*,
                                            const HostDataVect*, HostData*, uint16_t, uint16_t,
                                            HostExceptionRecord*) {
    return kCalcNotSupported;
}

int16_t FM_ExprEnv_RegisterExternalFunction(const HostQuadChar* pluginId, int16_t functionId,
                                            const HostText* functionName, const HostText* functionPrototype,
                                            int16_t minArgs, int16_t maxArgs, uint32_t compatibleOnFlags,
                                            ExternalFunctionHandler funcPtr, HostExceptionRecord* err) {
    // No description is passed, so the registry records the call as RegistrationKind::Function
    // with an empty description.
    return Guarded<int16_t>(err, kRegistrationInvalid, [&] {
        return RegisterFunction(RegistrationKind::Function, pluginId, functionId, functionName,
                                functionPrototype, nullptr, minArgs, maxArgs, compatibleOnFlags, funcPtr);
    });
}

int16_t FM_ExprEnv_RegisterExternalFunctionEx(const HostQuadChar* pluginId, int16_t functionId,
                                              const HostText* functionName, const HostText* functionPrototype,
                                              const HostText* functionDescription, int16_t minArgs,
                                              int16_t maxArgs, uint32_t compatibleOnFlags,
                                              ExternalFunctionHandler funcPtr, HostExceptionRecord* err) {
    return Guarded<int16_t>(err, kRegistrationInvalid, [&] {
        return RegisterFunction(RegistrationKind::FunctionWithDescription, pluginId, functionId, functionName,
                                functionPrototype, functionDescription, minArgs, maxArgs, compatibleOnFlags,
                                funcPtr);
    });
}

int16_t FM_ExprEnv_UnRegisterExternalFunction(const HostQuadChar* pluginId, int16_t functionId,
                                              HostExceptionRecord* err) {
    return Guarded<int16_t>(err, kRegistrationUnknown, [&] {
        // A second unregistration of the same id answers kRegistrationUnknown, as the test shows.
        return Registry::Instance().UnregisterFunction(CodeOrZero(pluginId), functionId);
    });
}

uint64_t FM_ExprEnv_SessionID(const HostExprEnv* self, HostExceptionRecord*) {
    // 0 means there is no context, which includes an environment made with a null context.
    CalcContext* context = ContextOf(self);
    return context != nullptr ? context->SessionId() : 0;
}

// One file per session: the file's id is the session's.
uint64_t FM_ExprEnv_FileID(const HostExprEnv* self, HostExceptionRecord*) {
    // Computed exactly as SessionID is, so the two always agree for the same environment.
    CalcContext* context = ContextOf(self);
    return context != nullptr ? context->SessionId() : 0;
}

int16_t FM_ExprEnv_RegisterScriptStep(const HostQuadChar* pluginId, int16_t scriptStepId,
                                      const HostText* scriptStepName, const HostText* scriptStepDefinition,
                                      const HostText* scriptStepDescription, uint32_t compatibleOnFlags,
                                      ExternalFunctionHandler funcPtr, HostExceptionRecord* err) {
    return Guarded<int16_t>(err, kRegistrationInvalid, [&] {
        auto step = Registered<RegisteredStep>(pluginId, scriptStepId, scriptStepName, scriptStepDescription,
                                               compatibleOnFlags, funcPtr);
        // The definition is the only field that steps carry and functions lack; a step's
        // description stays optional like a function's.
        step.definition = TextOrEmpty(scriptStepDefinition);
        return Registry::Instance().RegisterStep(std::move(step));
    });
}

int16_t FM_ExprEnv_UnRegisterScriptStep(const HostQuadChar* pluginId, int16_t scriptStepId,
                                        HostExceptionRecord* err) {
    return Guarded<int16_t>(err, kRegistrationUnknown, [&] {
        return Registry::Instance().UnregisterStep(CodeOrZero(pluginId), scriptStepId);
    });
}

} // extern "C"
