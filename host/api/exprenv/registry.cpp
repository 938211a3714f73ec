#include "hostapi/registry.h"

#include <algorithm>

#include "hostapi/host_errors.h"

namespace hostapi {

namespace {

template <typename Entry>
auto FindId(std::vector<Entry>& entries, FourCharCode pluginId, int16_t id) {
    return std::ranges::find_if(entries,
                                [&](const Entry& e) { return e.pluginId == pluginId && e.id == id; });
}

RegistrationCall Call(RegistrationKind kind, FourCharCode pluginId, int16_t id) {
    RegistrationCall call;
    call.kind = kind;
    call.pluginId = pluginId;
    call.id = id;
    return call;
}

} // namespace

std::string FourCharText(FourCharCode code) {
    return {static_cast<char>(code >> 24), static_cast<char>(code >> 16), static_cast<char>(code >> 8),
            static_cast<char>(code)};
}

Registry& Registry::Instance() {
    static Registry registry;
    return registry;
}

int16_t Registry::RegisterFunction(RegistrationKind kind, RegisteredFunction function) {
    std::lock_guard lock(mutex_);
    RegistrationCall call = Call(kind, function.pluginId, function.id);
    call.name = function.name;
    call.prototype = function.prototype;
    call.description = function.description;
    call.minArgs = function.minArgs;
    call.maxArgs = function.maxArgs;
    call.flags = function.flags;
    if (function.pluginId == 0 || function.name.empty() || function.handler == nullptr)
        call.answer = kRegistrationInvalid;
    else if (refusedFunctions_.contains(function.id))
        call.answer = kRegistrationRefused;
    else if (FindId(functions_, function.pluginId, function.id) != functions_.end())
        call.answer = kRegistrationDuplicate;
    else
        functions_.push_back(std::move(function));
    calls_.push_back(std::move(call));
    return calls_.back().answer;
}

int16_t Registry::UnregisterFunction(FourCharCode pluginId, int16_t id) {
    std::lock_guard lock(mutex_);
    RegistrationCall call = Call(RegistrationKind::UnregisterFunction, pluginId, id);
    auto found = FindId(functions_, pluginId, id);
    if (found == functions_.end())
        call.answer = kRegistrationUnknown;
    else
        functions_.erase(found);
    calls_.push_back(std::move(call));
    return calls_.back().answer;
}

int16_t Registry::RegisterStep(RegisteredStep step) {
    std::lock_guard lock(mutex_);
    RegistrationCall call = Call(RegistrationKind::Step, step.pluginId, step.id);
    call.name = step.name;
    call.definition = step.definition;
    call.description = step.description;
    call.flags = step.flags;
    if (step.pluginId == 0 || step.name.empty() || step.handler == nullptr)
        call.answer = kRegistrationInvalid;
    else if (refusedSteps_.contains(step.id))
        call.answer = kRegistrationRefused;
    else if (FindId(steps_, step.pluginId, step.id) != steps_.end())
        call.answer = kRegistrationDuplicate;
    else
        steps_.push_back(std::move(step));
    calls_.push_back(std::move(call));
    return calls_.back().answer;
}

int16_t Registry::UnregisterStep(FourCharCode pluginId, int16_t id) {
    std::lock_guard lock(mutex_);
    RegistrationCall call = Call(RegistrationKind::UnregisterStep, pluginId, id);
    auto found = FindId(steps_, pluginId, id);
    if (found == steps_.end())
        call.answer = kRegistrationUnknown;
    else
        steps_.erase(found);
    calls_.push_back(std::move(call));
    return calls_.back().answer;
}

std::optional<RegisteredFunction> Registry::FindFunction(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto found = std::ranges::find_if(functions_, [&](const auto& f) { return SameName(f.name, name); });
    if (found == functions_.end())
        return std::nullopt;
    return *found;
}

std::optional<RegisteredStep> Registry::FindStep(std::string_view name) const {
    std::lock_guard lock(mutex_);
    auto found = std::ranges::find_if(steps_, [&](const auto& s) { return SameName(s.name, name); });
    if (found == steps_.end())
        return std::nullopt;
    return *found;
}

std::vector<RegisteredFunction> Registry::Functions() const {
    std::lock_guard lock(mutex_);
    return functions_;
}

std::vector<RegisteredStep> Registry::Steps() const {
    std::lock_guard lock(mutex_);
    return steps_;
}

std::vector<RegistrationCall> Registry::Calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

void Registry::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

void Registry::RefuseFunction(int16_t id) {
    std::lock_guard lock(mutex_);
    refusedFunctions_.insert(id);
}

void Registry::RefuseStep(int16_t id) {
    std::lock_guard lock(mutex_);
    refusedSteps_.insert(id);
}

void Registry::ClearRefusals() {
    std::lock_guard lock(mutex_);
    refusedFunctions_.clear();
    refusedSteps_.clear();
}

void Registry::RemoveHandlers(const std::function<bool(ExternalFunctionHandler)>& belongs) {
    std::lock_guard lock(mutex_);
    std::erase_if(functions_, [&](const RegisteredFunction& f) { return belongs(f.handler); });
    std::erase_if(steps_, [&](const RegisteredStep& s) { return belongs(s.handler); });
}

void Registry::Reset() {
    std::lock_guard lock(mutex_);
    functions_.clear();
    steps_.clear();
    calls_.clear();
    refusedFunctions_.clear();
    refusedSteps_.clear();
}

} // namespace hostapi
