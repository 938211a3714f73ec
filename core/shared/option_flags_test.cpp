#include "core/shared/option_flags.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(OptionFlags, FreshWordsThenExplicitValues) {
    EXPECT_FALSE(GetOptionFlagB());
    EXPECT_FALSE(IsOptionFlagBSet());
    EXPECT_EQ(SetOptionFlagB(1, false), 1);
    EXPECT_TRUE(GetOptionFlagB());
    EXPECT_TRUE(IsOptionFlagBSet());
    EXPECT_EQ(SetOptionFlagB(0, false), 0);
    EXPECT_FALSE(GetOptionFlagB());
    EXPECT_TRUE(IsOptionFlagBSet());

    // Bit 15 of the value is not a value bit; the keep-default flag sets it.
    EXPECT_EQ(SetOptionFlagA(0x8001, true), 0x8001);
    EXPECT_TRUE(GetOptionFlagA());
    EXPECT_FALSE(IsOptionFlagASet());
    EXPECT_EQ(SetOptionFlagA(0x8000, false), 0);
    EXPECT_FALSE(GetOptionFlagA());
    EXPECT_TRUE(IsOptionFlagASet());
    EXPECT_FALSE(GetOptionFlagB()) << "the words are independent";
    SetOptionFlagA(0, true);
    SetOptionFlagB(0, true);
}

} // namespace
} // namespace vell
