/*
 * Tests the standard alert against the platform responder, which takes its button choices from the
 * answer file that VELLARION_ANSWERS names. Answer writes a uniquely named temporary file, sets
 * the variable for the fixture's lifetime and reloads the answers. TearDown undoes all three, so a
 * later test runs without answers. The cases cover button numbering among the titles given, the
 * first button as default, a single run per set-up and the refusal of texts that are not UTF-8.
 */
#include "core/alerts/standard_alert.h"

#include <gtest/gtest.h>

#include "testing/scoped_env.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace vell {
namespace {

// Points the responder at an answer file written for the test.
class StandardAlertTest : public ::testing::Test {
protected:
    // The variable is restored before the reload so that the responder forgets the file; the file
    // is removed only if Answer wrote one.
    void TearDown() override {
        answers_.reset();
        platform::appkit::ReloadAnswers();
        if (!path_.empty())
            std::filesystem::remove(path_);
    }

    void Answer(const std::string& lines) {
        path_ = std::filesystem::temp_directory_path() /
                ("vell-answers-" + std::to_string(std::random_device()()));
        // The temporary stream is flushed and closed at the end of this statement, before the
        // reload reads the file.
        std::ofstream(path_) << lines;
        answers_.emplace("VELLARION_ANSWERS", path_.string().c_str());
        platform::appkit::ReloadAnswers();
    }

    std::filesystem::path path_;
    std::optional<testing::ScopedEnv> answers_;
};

TEST_F(StandardAlertTest, ButtonsAreNumberedAmongThoseGiven) {
    // Each alert run takes the next line in order: "Cancel" picks the second of two buttons, "3"
    // names no button, and "2" picks the second of three.
    Answer("alert = Cancel\nalert = 3\nalert = 2\n");
    auto first = NewStandardAlert(kAlertWarning, "Replace?", nullptr, "OK", nullptr, "Cancel");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Run(), 2) << "\"Cancel\" is the second of two buttons";
    auto second = NewStandardAlert(kAlertWarning, "Replace?", nullptr, "OK", nullptr, "Cancel");
    EXPECT_EQ(second->Run(), 1) << "there is no third button: the first is pressed";
    auto third = NewStandardAlert(kAlertCritical, "Stop", "why", "OK", "Cancel", "More");
    EXPECT_EQ(third->Run(), 2);
}

TEST_F(StandardAlertTest, WithoutAnAnswerTheFirstButtonIsPressed) {
    auto alert = NewStandardAlert(kAlertInformational, "Done", nullptr, "Fine", "Other", nullptr);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->Run(), 1);
}

TEST_F(StandardAlertTest, RunReleasesTheAlert) {
    auto alert = NewStandardAlert(kAlertInformational, "Once", nullptr, "OK", nullptr, nullptr);
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->Run(), 1);
    EXPECT_EQ(alert->Run(), -1);
}

TEST_F(StandardAlertTest, SetupRefusesTextsThatAreNotUTF8) {
    EXPECT_EQ(NewStandardAlert(kAlertInformational, "bad \xFF", nullptr, "OK", nullptr, nullptr), nullptr);
    EXPECT_EQ(NewStandardAlert(kAlertInformational, "fine", nullptr, "OK", "\xC3", nullptr), nullptr);

    CStandardAlert alert;
    // Set-up fails on the title alone, because the message is valid.
    EXPECT_EQ(alert.Setup(kAlertInformational, "fine", nullptr, "\xC0\xAF", nullptr, nullptr), -4960);
    EXPECT_EQ(alert.Run(), -1) << "a failed set-up leaves no alert";
    // An informative text that cannot be converted is left out; the alert still works.
    EXPECT_EQ(alert.Setup(kAlertInformational, "fine", "\xFF", "OK", nullptr, nullptr), 0);
    // The same object is set up again after the failure, showing that a failed Setup does not
    // block reuse.
    EXPECT_EQ(alert.Run(), 1);
}

} // namespace
} // namespace vell
