/*
 * These tests run the info handlers through the fixture's Run, comparing both the answered text
 * and the last-error record that Vell_ExtractInfo's boundary writes.
 */
#include "core/handlers/handlers.h"
#include "core/shared/error_record.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using InfoHandlers = testing::HandlerTest;

constexpr char kList[] = "Format: MP3\rAudio\r  Rate (Hz): 44100\r  Channels: 2";

std::string LastError() {
    return FormatLastError();
}

TEST_F(InfoHandlers, ExtractByKeyPathAndLineNumber) {
    EXPECT_EQ(Run(handlers::Vell_ExtractInfo, {kList, "Audio/Rate"}), "44100");
    // Success still leaves the record, with code 0, under the function's name.
    EXPECT_EQ(LastError(), "$0:Vell_ExtractInfo: No error.");
    EXPECT_EQ(Run(handlers::Vell_ExtractInfo, {kList, "2"}), "Audio");
    EXPECT_EQ(Run(handlers::Vell_ExtractInfo, {kList, " 0 "}), "4");
    EXPECT_EQ(Run(handlers::Vell_ExtractInfo, {kList}), "4");
}

// Every failure answers an empty text. A line past the end adds the handler's own sentence after
// the code text, and three parameters fail the count with -50 and the function's count message.
TEST_F(InfoHandlers, FailuresGoToTheLastErrorRecord) {
    struct Case {
        std::initializer_list<Value> parms;
        const char* error;
    } cases[] = {
        {{kList, "Audio/Bits"}, "$-43:Vell_ExtractInfo: Requested key was not found."},
        {{kList, "Audio/(Hz)"}, "$-2:Vell_ExtractInfo: Wrong key."},
        {{kList, "9"}, "$-1:Vell_ExtractInfo: Unknown error. Could not copy indexed line."},
        {{kList, "99999999999"}, "$-50:Vell_ExtractInfo: Wrong parameter(s)."},
        {{kList, "a", "b"},
         "$-50:Vell_ExtractInfo: Wrong parameter(s). This function requires 1 or 2 arguments."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(handlers::Vell_ExtractInfo, c.parms), "");
        EXPECT_EQ(LastError(), c.error);
    }
}

TEST_F(InfoHandlers, LastErrorIsReadNotChanged) {
    BeginErrorContext("Vell_Test").AssignCode(-43);
    // Reading the record twice gives the same text, so Vell_GetLastError does not begin a new
    // context.
    EXPECT_EQ(Run(handlers::Vell_GetLastError, {}), "$-43:Vell_Test: File was not found.");
    EXPECT_EQ(Run(handlers::Vell_GetLastError, {}), "$-43:Vell_Test: File was not found.");
}

TEST_F(InfoHandlers, VersionForms) {
#ifdef _WIN32
    EXPECT_EQ(Run(handlers::Vell_Version, {"platform"}), "Windows");
#else
    EXPECT_EQ(Run(handlers::Vell_Version, {"platform"}), "Mac OS X");
#endif
    EXPECT_EQ(Run(handlers::Vell_Version, {"number"}), "16000100");
    EXPECT_EQ(Run(handlers::Vell_Version, {"something"}), "");
}

} // namespace
} // namespace vell
