/*
 * Keeps the process-wide lists of external functions and script steps that plug-ins register, each
 * keyed by plug-in id and numeric id, with a log of every register and unregister call and the
 * answer it got. Every public method takes mutex_, so callers on different threads see one
 * consistent state. Registration runs Admit, which checks the entry against the refused ids of its
 * kind and the entries already there. Name lookups and the list accessors answer copies, so their
 * results outlive the lock. RemoveHandlers and Reset drop entries without logging.
 */
#include "hostapi/registry.h"

#include <algorithm>

#include "hostapi/host_errors.h"

namespace hostapi {

namespace {

template <typename Entry>
auto FindId(std::vector<Entry>& entries, vell::FourCC pluginId, int16_t id) {
    // Both ids must match, so two plug-ins may use the same number.
    return std::ranges::find_if(entries,
                                [&](const Entry& e) { return e.pluginId == pluginId && e.id == id; });
}

// Adds a function or step unless it is invalid, refused or already there; answers the host's code.
template <typename Entry>
int16_t Admit(std::vector<Entry>& entries, const std::set<int16_t>& refused, Entry entry) {
    // The checks run in this order, so a refused id with an empty name answers
    // kRegistrationInvalid. The refusal looks at the id alone, whatever the plug-in.
    if (entry.pluginId.empty() || entry.name.empty() || entry.handler == nullptr)
        return kRegistrationInvalid;
    if (refused.contains(entry.id))
        return kRegistrationRefused;
    if (FindId(entries, entry.pluginId, entry.id) != entries.end())
        return kRegistrationDuplicate;
    // Entries keep registration order, and the name lookups answer the first match.
    entries.push_back(std::move(entry));
    return kHostOK;
}

template <typename Entry>
int16_t Remove(std::vector<Entry>& entries, vell::FourCC pluginId, int16_t id) {
    // Admit never lets a pair in twice, so erasing the first match removes it wholly.
    auto found = FindId(entries, pluginId, id);
    if (found == entries.end())
        return kRegistrationUnknown;
    entries.erase(found);
    return kHostOK;
}

RegistrationCall Call(RegistrationKind kind, vell::FourCC pluginId, int16_t id) {
    RegistrationCall call;
    call.kind = kind;
    call.pluginId = pluginId;
    call.id = id;
    return call;
}

// The record of registering a function or step, with what every registration carries.
template <typename Entry>
RegistrationCall RegistrationOf(RegistrationKind kind, const Entry& entry) {
    RegistrationCall call = Call(kind, entry.pluginId, entry.id);
    call.name = entry.name;
    call.description = entry.description;
    call.flags = entry.flags;
    return call;
}

// Keeps a call with its answer in the log of calls and answers it.
int16_t Logged(std::vector<RegistrationCall>& calls, RegistrationCall call, int16_t answer) {
    call.answer = answer;
    calls.push_back(std::move(call));
    return answer;
}

} // namespace

// A function-local static is built on first use with thread-safe initialisation; all callers share
// it, which is why the tests Reset it.
Registry& Registry::Instance() {
    static Registry registry;
    return registry;
}

int16_t Registry::RegisterFunction(RegistrationKind kind, RegisteredFunction function) {
    std::lock_guard lock(mutex_);
    // The record copies the fields before the function is moved into Admit, and Admit runs first,
    // as an argument of Logged.
    RegistrationCall call = RegistrationOf(kind, function);
    call.prototype = function.prototype;
    call.minArgs = function.minArgs;
    call.maxArgs = function.maxArgs;
    return Logged(calls_, std::move(call), Admit(functions_, refusedFunctions_, std::move(function)));
}

int16_t Registry::UnregisterFunction(vell::FourCC pluginId, int16_t id) {
    std::lock_guard lock(mutex_);
    return Logged(calls_, Call(RegistrationKind::UnregisterFunction, pluginId, id),
                  Remove(functions_, pluginId, id));
}

int16_t Registry::RegisterStep(RegisteredStep step) {
    std::lock_guard lock(mutex_);
    RegistrationCall call = RegistrationOf(RegistrationKind::Step, step);
    call.definition = step.definition;
    return Logged(calls_, std::move(call), Admit(steps_, refusedSteps_, std::move(step)));
}

int16_t Registry::UnregisterStep(vell::FourCC pluginId, int16_t id) {
    std::lock_guard lock(mutex_);
    return Logged(calls_, Call(RegistrationKind::UnregisterStep, pluginId, id), Remove(steps_, pluginId, id));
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

// Only the log goes; registrations and refusals stay.
void Registry::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// A refusal affects later registrations only; an entry already admitted stays registered.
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

// Unlike the unregister calls, this removal is not logged, and refusals stay.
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
