/*
 * Keeps a stack of the applications that were in front each time the agent came forward, so that
 * nested dialogs give the front back in reverse order. Bringing forward pushes the frontmost
 * application, then makes this one regular and active. Restoring pops and reactivates the last
 * entry, then sets the prohibited policy. The stack is made on demand and freed whenever it
 * empties.
 */
#include "core/alerts/foreground.h"

#include "platform/appkit/application.h"

#include <memory>
#include <vector>

namespace vell {
namespace {

// Only a starting reservation: the vector grows past five nested dialogs.
constexpr size_t kInitialStackRoom = 5;

// A function-local static pointer, null until the first call and again after the stack empties.
std::unique_ptr<std::vector<platform::appkit::RunningApplication>>& FrontStack() {
    static std::unique_ptr<std::vector<platform::appkit::RunningApplication>> stack;
    return stack;
}

} // namespace

void SetAgentForeground(bool front) {
    std::unique_ptr<std::vector<platform::appkit::RunningApplication>>& stack = FrontStack();
    if (!stack) {
        stack = std::make_unique<std::vector<platform::appkit::RunningApplication>>();
        stack->reserve(kInitialStackRoom);
    }
    if (front) {
        // Pushed before this application activates, so the entry is the application the user had
        // in front.
        stack->push_back(platform::appkit::FrontmostApplication());
        platform::appkit::SetActivationPolicy(platform::appkit::kActivationPolicyRegular);
        platform::appkit::ActivateApplication(platform::appkit::CurrentApplication());
    } else {
        if (!stack->empty()) {
            platform::appkit::ActivateApplication(stack->back());
            stack->pop_back();
        }
        platform::appkit::SetActivationPolicy(platform::appkit::kActivationPolicyProhibited);
    }
    if (stack->empty())
        stack.reset();
}

void BringAgentToFront() {
    SetAgentForeground(true);
}

void RestoreFrontApplication() {
    SetAgentForeground(false);
}

} // namespace vell
