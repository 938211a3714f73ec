/*
 * Reads the version from the test program's resource when no text is given, checks that a small
 * buffer cuts it short, and checks that a given text still takes precedence and passes the gate.
 */
#include "core/identity/host_version.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

// The test program carries the version "9.0.3.12" (host_version_windows_test.rc).
TEST(HostVersionOnWindows, AnEmptyTextIsReadFromTheProgramsVersionResource) {
    char text[64] = "";
    GetHostVersionText(text, sizeof text);
    EXPECT_STREQ(text, "9.0.3");

    // A buffer of 4 holds three characters and the terminator, so "9.0.3" becomes "9.0".
    char small[4] = "";
    GetHostVersionText(small, sizeof small);
    EXPECT_STREQ(small, "9.0");

    EXPECT_TRUE(CheckHostVersion(57, ""));
    // "9.0.3" matches the prefix "9.0", giving 900 plus the 3 found at index 4, which is 903.
    EXPECT_EQ(HostVersionCode(), 903);
    EXPECT_TRUE(CheckHostVersion(57, "Pro 16.0.1"));
    EXPECT_EQ(HostVersionCode(), 1601);
}

} // namespace
} // namespace vell
