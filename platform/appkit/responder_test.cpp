/*
 * Tests the responder by writing answer files to the temp directory, pointing VELLARION_ANSWERS at
 * them and checking what alerts and choosers answer. The fixture names each file after the process
 * id and a counter. Every Answer call therefore yields a new path, and that path change forces a
 * reload.
 */
#include "platform/appkit/responder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/environment.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vell::platform::appkit {
namespace {

class ResponderTest : public ::testing::Test {
protected:
    // Unsets the variable and forgets cached answers so the next test starts with no file, then
    // deletes the files it wrote.
    void TearDown() override {
        vell::SetEnv("VELLARION_ANSWERS", nullptr);
        ReloadAnswers();
        for (const std::filesystem::path& path : paths_)
            std::filesystem::remove(path);
    }

    // Writes an answer file and names it in VELLARION_ANSWERS.
    void Answer(const std::string& lines) {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() /
            ("vell-answers-" + std::to_string(getpid()) + "-" + std::to_string(paths_.size()));
        paths_.push_back(path);
        std::ofstream(path) << lines;
        vell::SetEnv("VELLARION_ANSWERS", path.string().c_str());
    }

    std::vector<std::filesystem::path> paths_;
};

Alert ThreeButtons() {
    Alert alert;
    alert.messageText = "Save changes?";
    alert.buttons = {"Save", "Cancel", "Don't Save"};
    return alert;
}

TEST_F(ResponderTest, WithoutAnAnswerFileChoosersCancelAndAlertsPressTheFirstButton) {
    vell::SetEnv("VELLARION_ANSWERS", nullptr);
    EXPECT_FALSE(ChooseFile());
    EXPECT_FALSE(ChooseFolder());
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1);
    EXPECT_EQ(RunModalAlert(Alert{}), 1) << "an alert without buttons has one OK button";
}

TEST_F(ResponderTest, AnswersAreTakenInOrderPerKey) {
    // Traced: "3" is "Don't Save"; "Cancel" matches by title as 2; "7" and "Nothing" fall back to
    // 1; the empty choose-file cancels once before /tmp/c.txt.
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
    // The new path discards the first file's untaken "/unused" answer.
    Answer("choose-file = /second\n");
    EXPECT_EQ(ChooseFile().value(), "/second");
    // Clearing the cache makes the same second file be read again from its start.
    ReloadAnswers();
    EXPECT_EQ(ChooseFile().value(), "/second") << "reloading starts the file over";
}

TEST_F(ResponderTest, MalformedLinesAndMissingFilesAreSkipped) {
    // Both malformed lines are skipped, leaving only the folder answer.
    Answer("just words\n= no key\nchoose-folder = /ok\n");
    EXPECT_EQ(ChooseFolder().value(), "/ok");
    // A missing file yields no answers: the chooser cancels and the alert presses its first
    // button.
    vell::SetEnv("VELLARION_ANSWERS", "/nonexistent/answers");
    EXPECT_FALSE(ChooseFolder());
    EXPECT_EQ(RunModalAlert(ThreeButtons()), 1);
}

} // namespace
} // namespace vell::platform::appkit
