#include "core/alerts/foreground.h"

#include "platform/appkit/application.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::appkit::RunningApplication;

TEST(Foreground, NestedDialogsGiveTheFrontBackInReverse) {
    platform::appkit::SetCurrentApplicationIdentifier("agent");
    platform::appkit::ActivateApplication(RunningApplication{"host"});

    BringAgentToFront(); // first dialog: the host was in front
    EXPECT_EQ(platform::appkit::FrontmostApplication().bundleIdentifier, "agent");
    EXPECT_EQ(platform::appkit::CurrentActivationPolicy(), platform::appkit::kActivationPolicyRegular);
    platform::appkit::ActivateApplication(
        RunningApplication{"other"});                         // something else came to the front meanwhile
    BringAgentToFront();                                      // second dialog
    EXPECT_EQ(platform::appkit::FrontmostApplication().bundleIdentifier, "agent");

    RestoreFrontApplication(); // inner: "other" again, and already prohibited
    EXPECT_EQ(platform::appkit::FrontmostApplication().bundleIdentifier, "other");
    EXPECT_EQ(platform::appkit::CurrentActivationPolicy(), platform::appkit::kActivationPolicyProhibited);
    RestoreFrontApplication(); // outer: the host again
    EXPECT_EQ(platform::appkit::FrontmostApplication().bundleIdentifier, "host");

    RestoreFrontApplication(); // an empty stack only sets the policy
    EXPECT_EQ(platform::appkit::FrontmostApplication().bundleIdentifier, "host");
    EXPECT_EQ(platform::appkit::CurrentActivationPolicy(), platform::appkit::kActivationPolicyProhibited);
}

} // namespace
} // namespace vell
