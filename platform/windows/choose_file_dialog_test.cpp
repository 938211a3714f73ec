// The choose-file dialog without a display: the answer file stands in for the person, and the event
// sink's COM rules. The real dialog is driven in choose_file_dialog_display_test.cpp.
#include "platform/windows/choose_file_dialog.h"

#include "base/error_codes.h"
#include "platform/windows/com.h"
#include "platform/windows/test_answers.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vell::windows {
namespace {

using testing::TestFolder;

// Answer supplies the lines that ChooseFileDialog consumes, one per call and in order, so no
// window is needed.
class AnsweredChooser : public testing::AnsweredTest {
protected:
    ChooseFileRequest request_{std::nullopt, L"All files", L"*.*", L"Title", L"Choose"};
};

TEST_F(AnsweredChooser, TheAnswerFileChoosesAndNoDialogShows) {
    // Two answers are taken by two calls in turn. The second holds UTF-8 bytes that must come back
    // as the UTF-16 characters checked below.
    Answer("choose-file = C:\\Data\\pic.jpg\nchoose-file = C:\\Data\\\xC3\xA9t\xC3\xA9.png\n");
    EXPECT_EQ(*ChooseFileDialog(request_), L"C:\\Data\\pic.jpg");
    EXPECT_EQ(*ChooseFileDialog(request_), L"C:\\Data\\\u00E9t\u00E9.png");
    EXPECT_EQ(ChooseFileDialog(request_).code(), err::kUserCanceled) << "no answer left: cancelled";
}

TEST_F(AnsweredChooser, AnEmptyAnswerCancels) {
    // A key with nothing after "=" counts as a cancel, not as an empty path.
    Answer("choose-file =\n");
    EXPECT_EQ(ChooseFileDialog(request_).code(), err::kUserCanceled);
}

TEST_F(AnsweredChooser, AnAnswerThatIsNotUtf8IsABadParameter) {
    // The invalid byte makes the UTF-8 conversion fail, and that is reported as a parameter error
    // rather than a cancel.
    Answer("choose-file = C:\\Data\\\xFF.png\n");
    EXPECT_EQ(ChooseFileDialog(request_).code(), err::kParamError);
}

// ComScope keeps COM on for this thread while the sink is queried and released.
TEST(ChooseFileDialogEvents, AnswersForItsTwoInterfacesAndCountsItsReferences) {
    ComScope com;
    CChooseFileDialogEvents* sink = CChooseFileDialogEvents::Create();
    void* found = nullptr;
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, &found), S_OK);
    // Asking for IUnknown returns the IFileDialogEvents pointer, so COM identity comparisons on
    // the object hold.
    EXPECT_EQ(found, static_cast<IFileDialogEvents*>(sink));
    EXPECT_EQ(sink->QueryInterface(IID_IFileDialogEvents, &found), S_OK);
    // A refused interface sets the out pointer to null and adds no reference.
    EXPECT_EQ(sink->QueryInterface(IID_IFileDialog, &found), E_NOINTERFACE);
    EXPECT_EQ(found, nullptr);
    EXPECT_EQ(sink->QueryInterface(IID_IUnknown, nullptr), E_INVALIDARG);
    // Create leaves one reference and each successful QueryInterface adds one, so 1 + 2 = 3 and
    // the first Release returns 2. The last Release, at 0, ends the sink.
    EXPECT_EQ(sink->Release(), 2u); // the two interfaces handed out
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->AddRef(), 2u);
    EXPECT_EQ(sink->Release(), 1u);
    EXPECT_EQ(sink->Release(), 0u);
}

} // namespace
} // namespace vell::windows
