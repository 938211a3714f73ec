#include "core/alerts/foreground.h"

#include "platform/appkit/application.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using appkit::RunningApplication;

TEST(Foreground, NestedDialogsGiveTheFrontBackInReverse) {
    appkit::SetCurrentApplicationIdentifier("agent");
    appkit::ActivateApplication(RunningApplication{"host"});

    BringAgentToFront(); // first dialog: the host was in front
    EXPECT_EQ(appkit::FrontmostApplication().bundleIdentifier, "agent");
    EXPECT_EQ(appkit::CurrentActivationPolicy(), appkit::kActivationPolicyRegular);
    appkit::ActivateApplication(RunningApplication{"other"}); // something else came to the front meanwhile
    BringAgentToFront();                                      // second dialog
    EXPECT_EQ(appkit::FrontmostApplication().bundleIdentifier, "agent");

    RestoreFrontApplication(); // inner: "other" again, and already prohibited
    EXPECT_EQ(appkit::FrontmostApplication().bundleIdentifier, "other");
    EXPECT_EQ(appkit::CurrentActivationPolicy(), appkit::kActivationPolicyProhibited);
    RestoreFrontApplication(); // outer: the host again
    EXPECT_EQ(appkit::FrontmostApplication().bundleIdentifier, "host");

    RestoreFrontApplication(); // an empty stack only sets the policy
    EXPECT_EQ(appkit::FrontmostApplication().bundleIdentifier, "host");
    EXPECT_EQ(appkit::CurrentActivationPolicy(), appkit::kActivationPolicyProhibited);
}

} // namespace
} // namespace vell
