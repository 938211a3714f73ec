/*
 * Keeps this process's view of applications in one mutex-guarded record: the frontmost
 * application, this process's own application and its activation policy. Both applications start
 * as "host" and the policy as regular. Each setter replaces its field whole under the lock, and
 * each getter returns a copy.
 */
#include "platform/appkit/application.h"

#include <mutex>

namespace vell::platform::appkit {
namespace {

struct Applications {
    std::mutex mutex;
    RunningApplication front{"host"};
    RunningApplication current{"host"};
    ActivationPolicy policy = kActivationPolicyRegular;
};

// A function-local static, created on first call and shared by every caller in the process.
Applications& ApplicationsState() {
    static Applications state;
    return state;
}

} // namespace

RunningApplication FrontmostApplication() {
    std::lock_guard lock(ApplicationsState().mutex);
    return ApplicationsState().front;
}

void ActivateApplication(const RunningApplication& application) {
    std::lock_guard lock(ApplicationsState().mutex);
    ApplicationsState().front = application;
}

RunningApplication CurrentApplication() {
    std::lock_guard lock(ApplicationsState().mutex);
    return ApplicationsState().current;
}

void SetCurrentApplicationIdentifier(std::string bundleIdentifier) {
    std::lock_guard lock(ApplicationsState().mutex);
    ApplicationsState().current = RunningApplication{std::move(bundleIdentifier)};
}

ActivationPolicy CurrentActivationPolicy() {
    std::lock_guard lock(ApplicationsState().mutex);
    return ApplicationsState().policy;
}

void SetActivationPolicy(ActivationPolicy policy) {
    std::lock_guard lock(ApplicationsState().mutex);
    ApplicationsState().policy = policy;
}

} // namespace vell::platform::appkit
