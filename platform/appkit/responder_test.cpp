#include "platform/appkit/responder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

namespace appkit {
namespace {

class ResponderTest : public ::testing::Test {
protected:
    void TearDown() override {
        unsetenv("VELLARION_ANSWERS");
        ReloadAnswers();
        for (const std::string& path : paths_)
            std::remove(path.c_str());
    }

    // Writes an answer file and names it in VELLARION_ANSWERS.
    void Answer(const std::string& lines) {
        char pattern[] = "/tmp/vell-answers-XXXXXX";
        int fd = mkstemp(pattern);
        ASSERT_GE(fd, 0);
        close(fd);
        paths_.emplace_back(pattern);
        std::ofstream(pattern) << lines;
        setenv("VELLARION_ANSWERS", pattern, 1);
    }

    std::vector<std::string> paths_;
};

Alert ThreeButtons() {
    Alert alert;
    alert.messageText = "Save changes?";
    alert.buttons = {"Save", "Cancel", "Don't Save"};
    return alert;
}

TEST_F(ResponderTest, WithoutAnAnswerFileChoosersCancelAndAlertsPressTheFirstButton) {
    unsetenv("VELLARION_ANSWERS");
    EXPECT_FALSE(ChooseFile());
    EXPECT_FALSE(ChooseFolder());
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1);
    EXPECT_EQ(RunModalAlert(Alert{}), 1) << "an alert without buttons has one OK button";
}

TEST_F(ResponderTest, AnswersAreTakenInOrderPerKey) {
    Answer("# answers for one test\n"
           "choose-file = /tmp/a.txt\n"
           "alert = 3\n"
           "\n"
           "  choose-file =   /tmp/with blanks/b.txt  \n"
           "choose-folder = /tmp\n"
           "alert = Cancel\n"
           "alert = 7\n"
           "alert = Nothing\n"
           "choose-file =\n"
           "choose-file = /tmp/c.txt\n"
           "settings = ok\n");
    EXPECT_EQ(ChooseFile().value(), "/tmp/a.txt");
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 3);
    EXPECT_EQ(ChooseFile().value(), "/tmp/with blanks/b.txt");
    EXPECT_EQ(ChooseFolder().value(), "/tmp");
    EXPECT_FALSE(ChooseFolder()) << "no folder answer left";
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 2) << "by title";
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1) << "a number beyond the buttons";
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1) << "a title that is not there";
    EXPECT_FALSE(ChooseFile()) << "an empty answer cancels";
    EXPECT_EQ(ChooseFile().value(), "/tmp/c.txt");
    EXPECT_EQ(NextAnswer("settings").value(), "ok");
    EXPECT_FALSE(NextAnswer("settings"));
}

TEST_F(ResponderTest, AnotherFileIsReadWhenTheVariableChanges) {
    Answer("choose-file = /first\nchoose-file = /unused\n");
    EXPECT_EQ(ChooseFile().value(), "/first");
    Answer("choose-file = /second\n");
    EXPECT_EQ(ChooseFile().value(), "/second");
    ReloadAnswers();
    EXPECT_EQ(ChooseFile().value(), "/second") << "reloading starts the file over";
}

TEST_F(ResponderTest, MalformedLinesAndMissingFilesAreSkipped) {
    Answer("just words\n= no key\nchoose-folder = /ok\n");
    EXPECT_EQ(ChooseFolder().value(), "/ok");
    setenv("VELLARION_ANSWERS", "/nonexistent/answers", 1);
    EXPECT_FALSE(ChooseFolder());
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1);
}

} // namespace
} // namespace appkit
