#include "core/alerts/foreground.h"

#include "platform/appkit/application.h"

#include <memory>
#include <vector>

namespace vell {
namespace {

constexpr size_t kInitialStackRoom = 5;

std::unique_ptr<std::vector<appkit::RunningApplication>>& FrontStack() {
    static std::unique_ptr<std::vector<appkit::RunningApplication>> stack;
    return stack;
}

} // namespace

void SetAgentForeground(bool front) {
    std::unique_ptr<std::vector<appkit::RunningApplication>>& stack = FrontStack();
    if (!stack) {
        stack = std::make_unique<std::vector<appkit::RunningApplication>>();
        stack->reserve(kInitialStackRoom);
    }
    if (front) {
        stack->push_back(appkit::FrontmostApplication());
        appkit::SetActivationPolicy(appkit::kActivationPolicyRegular);
        appkit::ActivateApplication(appkit::CurrentApplication());
    } else {
        if (!stack->empty()) {
            appkit::ActivateApplication(stack->back());
            stack->pop_back();
        }
        appkit::SetActivationPolicy(appkit::kActivationPolicyProhibited);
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
