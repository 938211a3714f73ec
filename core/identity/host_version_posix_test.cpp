#include "core/identity/host_version.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// The host's own resources would name its version; POSIX hosts always pass the text.
TEST(HostVersionOnPosix, AnEmptyTextStaysEmptyAndIsRefused) {
    char text[64] = "";
    GetHostVersionText(text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_FALSE(CheckHostVersion(57, ""));
    EXPECT_EQ(HostVersionCode(), 0);
}

} // namespace
} // namespace vell
