// The running applications as this process sees them: which one is in front, activating one, and this
// application's activation policy (whether it shows a Dock icon and menu bar and may become active).
// There is no window server shared between processes here: each process keeps its own view, which
// starts with the host's application in front.
#pragma once

#include <string>

namespace appkit {

struct RunningApplication {
    std::string bundleIdentifier;
    bool operator==(const RunningApplication&) const = default;
};

enum ActivationPolicy : int {
    kActivationPolicyRegular = 0, // Dock icon and menu bar
    kActivationPolicyAccessory = 1,
    kActivationPolicyProhibited = 2, // invisible, never active
};

// The application in front (initially the host, "host").
__attribute__((visibility("default"))) RunningApplication FrontmostApplication();
// Brings an application to the front, ignoring the others.
__attribute__((visibility("default"))) void ActivateApplication(const RunningApplication& application);
// This process's application (its identifier is set by the program at start).
__attribute__((visibility("default"))) RunningApplication CurrentApplication();
__attribute__((visibility("default"))) void SetCurrentApplicationIdentifier(std::string bundleIdentifier);

__attribute__((visibility("default"))) ActivationPolicy CurrentActivationPolicy();
__attribute__((visibility("default"))) void SetActivationPolicy(ActivationPolicy policy);

} // namespace appkit
