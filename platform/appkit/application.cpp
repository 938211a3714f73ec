#include "platform/appkit/application.h"

#include <mutex>

namespace appkit {
namespace {

struct Applications {
    std::mutex mutex;
    RunningApplication front{"host"};
    RunningApplication current{"host"};
    ActivationPolicy policy = kActivationPolicyRegular;
};

Applications& State() {
    static Applications state;
    return state;
}

} // namespace

RunningApplication FrontmostApplication() {
    std::lock_guard lock(State().mutex);
    return State().front;
}

void ActivateApplication(const RunningApplication& application) {
    std::lock_guard lock(State().mutex);
    State().front = application;
}

RunningApplication CurrentApplication() {
    std::lock_guard lock(State().mutex);
    return State().current;
}

void SetCurrentApplicationIdentifier(std::string bundleIdentifier) {
    std::lock_guard lock(State().mutex);
    State().current = RunningApplication{std::move(bundleIdentifier)};
}

ActivationPolicy CurrentActivationPolicy() {
    std::lock_guard lock(State().mutex);
    return State().policy;
}

void SetActivationPolicy(ActivationPolicy policy) {
    std::lock_guard lock(State().mutex);
    State().policy = policy;
}

} // namespace appkit
