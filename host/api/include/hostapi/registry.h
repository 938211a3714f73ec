// The host's registry of external functions and script steps, as plug-ins fill it through the
// expression environment's registration operations, and a recording of every registration and
// unregistration call in order, for tests that check what a plug-in registers and when.
//
// One registry per process (the registration operations take no environment). Ids are keyed by the
// plug-in id and the function or step id. Names are looked up without regard to ASCII case, as the host's
// calculations are written.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/fourcc.h"
#include "hostapi/types.h"

namespace hostapi {

// Whether two names are the same, ignoring the case of ASCII letters.
constexpr bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

struct RegisteredFunction {
    vell::FourCC pluginId;
    int16_t id = 0;
    std::string name;
    std::string prototype;
    std::optional<std::string> description; // absent when registered without one
    int16_t minArgs = 0;
    int16_t maxArgs = 0; // -1: no upper limit
    uint32_t flags = 0;
    ExternalFunctionHandler handler = nullptr;

    bool Accepts(size_t count) const {
        return count >= static_cast<size_t>(minArgs < 0 ? 0 : minArgs) &&
               (maxArgs < 0 || count <= static_cast<size_t>(maxArgs));
    }
};

struct RegisteredStep {
    vell::FourCC pluginId;
    int16_t id = 0;
    std::string name;
    std::string definition;
    std::optional<std::string> description;
    uint32_t flags = 0;
    ExternalFunctionHandler handler = nullptr;
};

enum class RegistrationKind {
    Function,                // RegisterExternalFunction
    FunctionWithDescription, // RegisterExternalFunctionEx
    UnregisterFunction,
    Step,
    UnregisterStep,
};

// One registration or unregistration call as the host received it, with its answer. Fields that the
// call does not carry stay empty (texts) or 0.
struct RegistrationCall {
    RegistrationKind kind = RegistrationKind::Function;
    vell::FourCC pluginId;
    int16_t id = 0;
    std::string name;
    std::string prototype;
    std::string definition;
    std::optional<std::string> description;
    int16_t minArgs = 0;
    int16_t maxArgs = 0;
    uint32_t flags = 0;
    int16_t answer = 0;
};

class HOSTAPI_EXPORT Registry {
public:
    // The process's registry.
    static Registry& Instance();

    // Each answers 0 or a registration error of host_errors.h, and is recorded with its answer. A plug-in
    // id of 0, an empty name or a null handler is invalid.
    int16_t RegisterFunction(RegistrationKind kind, RegisteredFunction function);
    int16_t UnregisterFunction(vell::FourCC pluginId, int16_t id);
    int16_t RegisterStep(RegisteredStep step);
    int16_t UnregisterStep(vell::FourCC pluginId, int16_t id);

    std::optional<RegisteredFunction> FindFunction(std::string_view name) const;
    std::optional<RegisteredStep> FindStep(std::string_view name) const;
    std::vector<RegisteredFunction> Functions() const; // in registration order
    std::vector<RegisteredStep> Steps() const;

    std::vector<RegistrationCall> Calls() const;
    void ClearCalls();

    // Settings for failure tests: registrations of these ids are refused.
    void RefuseFunction(int16_t id);
    void RefuseStep(int16_t id);
    void ClearRefusals();

    // Drops every function and step whose handler `belongs` says so (a plug-in that is unloaded).
    void RemoveHandlers(const std::function<bool(ExternalFunctionHandler)>& belongs);
    // Empties the registry, the recording and the refusals.
    void Reset();

private:
    Registry() = default;

    mutable std::mutex mutex_;
    std::vector<RegisteredFunction> functions_;
    std::vector<RegisteredStep> steps_;
    std::vector<RegistrationCall> calls_;
    std::set<int16_t> refusedFunctions_;
    std::set<int16_t> refusedSteps_;
};

} // namespace hostapi
