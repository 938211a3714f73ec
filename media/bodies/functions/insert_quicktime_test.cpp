/*
 * Checks Vell_InsertQuickTime's failures through the handler test fixture: a wrong parameter
 * count, a remote movie whose temporary copy cannot be made, and a folder given as a media file.
 * Each test runs the body, then checks the empty answer, the last error code and the end of the
 * last error message. TearDown sets option flag A back after every test, because one test changes
 * it.
 */
#include "base/error_codes.h"
#include "core/shared/error_record.h"
#include "core/shared/option_flags.h"
#include "media/bodies/bodies.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"
#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vell::bodies {
namespace {

namespace fs = std::filesystem;

class InsertQuickTimeBody : public testing::HandlerTest {
protected:
    void TearDown() override {
        // The copy test sets option flag A to 1; putting it back to 0 here keeps that value from
        // carrying into later tests.
        SetOptionFlagA(0, true);
        HandlerTest::TearDown();
    }
    // Each test gets its own sandbox, whose Data folder the bodies reach as "/Data/...".
    testing::Sandbox box;
};

TEST_F(InsertQuickTimeBody, TwoParametersAreRefusedBeforeAnythingIsOpened) {
    // The count is checked first, so neither file needs to exist.
    EXPECT_EQ(Run(bodies::Vell_InsertQuickTime, {"a.mov", "b.mov"}), "");
    EXPECT_EQ(answer_, 0);
    EXPECT_EQ(GetLastErrorCode(), err::kParamError);
    EXPECT_EQ(GetLastErrorMessage(),
              "Vell_InsertQuickTime: " + std::string(ErrorMessageForCode(err::kParamError)) +
                  " This function requires zero or 1 parameter.");
}

// A failed copy of a remote movie fails the insertion rather than refer to the file on the server.
TEST_F(InsertQuickTimeBody, ACopyThatCannotBeMadeFailsTheInsertion) {
    const fs::path movie = box.Data() / "tone.wav";
    // sox writes a 0.2 second, 8000 Hz, mono, 16-bit sine tone, so the test needs sox on the PATH.
    ASSERT_EQ(std::system(("sox -n -r 8000 -c 1 -b 16 '" + movie.string() + "' synth 0.2 sine 440").c_str()),
              0);
    // A plain file is put where TMPDIR will point, so no temporary folder can be made there and
    // the copy fails.
    testing::WriteFile((box.Root() / "not-a-folder").string(), "x");
    // The Data volume is named as remote, so the body copies the movie before inserting it rather
    // than refer to it.
    testing::ScopedEnv remote("VELLARION_REMOTE_VOLUMES", "Data");
    testing::ScopedEnv temporary("TMPDIR", (box.Root() / "not-a-folder").c_str());
    // Option flag A is the flag Vell_Set's remote-media workaround tag switches.
    SetOptionFlagA(1, false);

    EXPECT_EQ(Run(bodies::Vell_InsertQuickTime, {"/Data/tone.wav"}), "");
    EXPECT_NE(GetLastErrorCode(), err::kNoError);
    EXPECT_TRUE(
        std::string(GetLastErrorMessage()).ends_with(" Copying file to a temporary folder has failed."))
        << GetLastErrorMessage();
}

// A folder opens neither as an image nor as a movie: the examination fails and nothing is inserted.
TEST_F(InsertQuickTimeBody, AFolderIsRefusedAsNoMediaFile) {
    // An empty folder under the sandbox, reached below as "/Data/folder".
    fs::create_directory(box.Data() / "folder");
    EXPECT_EQ(Run(bodies::Vell_InsertQuickTime, {"/Data/folder"}), "");
    EXPECT_EQ(answer_, 0);
    EXPECT_NE(GetLastErrorCode(), err::kNoError);
    EXPECT_TRUE(
        std::string(GetLastErrorMessage()).ends_with(" QuickTime does not seem to understand to this file."))
        << GetLastErrorMessage();
}

} // namespace
} // namespace vell::bodies
