/*
 * Checks that code 1722 gets its table text in this build, after the context and ": ".
 */
#include "core/shared/error_record.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(ErrorRecordWindowsRows, HaveTheirTextInTheWindowsBuild) {
    EXPECT_STREQ(BeginErrorContext("F").AssignCode(1722).GetMessage(),
                 "F: The Drossel32.exe RPC server was not available.");
}

} // namespace
} // namespace vell
