/*
 * Checks that code 1722 has no table text in this build, so the message is only the context and ":
 * ".
 */
#include "core/shared/error_record.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(ErrorRecordWindowsRows, HaveNoTextOutsideTheWindowsBuild) {
    EXPECT_STREQ(BeginErrorContext("F").AssignCode(1722).GetMessage(), "F: ");
}

} // namespace
} // namespace vell
