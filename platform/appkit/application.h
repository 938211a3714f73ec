// The running applications as this process sees them: which one is in front, activating one, and this
// application's activation policy (whether it shows a Dock icon and menu bar and may become active).
// There is no window server shared between processes here: each process keeps its own view, which
// starts with the host's application in front.
#pragma once

#include "platform/export.h"

#include <string>

namespace vell::platform::appkit {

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
PLATFORM_EXPORT RunningApplication FrontmostApplication();
// Brings an application to the front, ignoring the others.
PLATFORM_EXPORT void ActivateApplication(const RunningApplication& application);
// This process's application (its identifier is set by the program at start).
PLATFORM_EXPORT RunningApplication CurrentApplication();
PLATFORM_EXPORT void SetCurrentApplicationIdentifier(std::string bundleIdentifier);

PLATFORM_EXPORT ActivationPolicy CurrentActivationPolicy();
PLATFORM_EXPORT void SetActivationPolicy(ActivationPolicy policy);

} // namespace vell::platform::appkit
