/*
 * Tests the standard alert by scripting its button presses through an answer file named by the
 * VELLARION_ANSWERS environment variable and reloaded for the responder. The lines are used in
 * order, one per run, and the pressed button is reported as its number among the buttons actually
 * given. Texts that are not valid UTF-8 make set-up fail.
 */
#include "core/standard_alert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace vell {
namespace {

// Points the responder at an answer file written for the test.
class StandardAlertTest : public ::testing::Test {
protected:
    // Unsetting and reloading leaves later tests with no scripted answers, and the temporary file
    // is removed.
    void TearDown() override {
        unsetenv("VELLARION_ANSWERS");
        appkit::ReloadAnswers();
        if (!path_.empty())
            std::remove(path_.c_str());
    }

    void Answer(const std::string& lines) {
        // mkstemp creates the file under a unique name; it is closed at once and then written
        // through an ofstream.
        char pattern[] = "/tmp/vell-answers-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        path_ = pattern;
        std::ofstream(path_) << lines;
        setenv("VELLARION_ANSWERS", path_.c_str(), 1);
        appkit::ReloadAnswers();
    }

    std::string path_;
};

TEST_F(StandardAlertTest, ButtonsAreNumberedAmongThoseGiven) {
    Answer("alert = Cancel\nalert = 3\nalert = 2\n");
    auto first = NewStandardAlert(kAlertWarning, "Replace?", nullptr, "OK", nullptr, "Cancel");
    ASSERT_TRUE(first);
    EXPECT_EQ(first->Run(), 2) << "\"Cancel\" is the second of two buttons";
    auto second = NewStandardAlert(kAlertWarning, "Replace?", nullptr, "OK", nullptr, "Cancel");
    EXPECT_EQ(second->Run(), 1) << "there is no third button: the first is pressed";
    auto third = NewStandardAlert(kAlertCritical, "Stop", "why", "OK", "Cancel", "More");
    // With all three buttons given, the answer "2" presses the second.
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
    // The refused button text makes Setup answer the error code -4960.
    EXPECT_EQ(alert.Setup(kAlertInformational, "fine", nullptr, "\xC0\xAF", nullptr, nullptr), -4960);
    EXPECT_EQ(alert.Run(), -1) << "a failed set-up leaves no alert";
    // An informative text that cannot be converted is left out; the alert still works.
    EXPECT_EQ(alert.Setup(kAlertInformational, "fine", "\xFF", "OK", nullptr, nullptr), 0);
    EXPECT_EQ(alert.Run(), 1);
}

} // namespace
} // namespace vell
