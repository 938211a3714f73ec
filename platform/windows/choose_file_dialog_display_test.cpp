// The system's choose-file dialogs themselves, on a display: a helper thread plays the person, finding
// the dialog by its title, reading its OK button, and typing a file's name or cancelling.
#include "platform/windows/choose_file_dialog.h"

#include "base/error_codes.h"
#include "platform/windows/com.h"
#include "platform/windows/test_folder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vell::windows {
namespace {

using testing::TestFolder;
using namespace std::chrono_literals;

// What the helper saw of the dialog.
struct Seen {
    bool found = false;
    std::wstring okText;
};

// The title to look for, and the first visible top-level window whose text equals it.
struct Search {
    const wchar_t* title;
    HWND found;
};

BOOL CALLBACK FindByTitle(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<Search*>(context);
    wchar_t text[256] = {};
    GetWindowTextW(window, text, 256);
    if (IsWindowVisible(window) && std::wstring_view(text) == search.title) {
        search.found = window;
        // Answering FALSE stops EnumWindows at the first match.
        return FALSE;
    }
    return TRUE;
}

// Polls every 100 ms for up to 60 seconds, because the dialog appears some time after the test
// thread calls Show; answers nullptr if it never appears.
HWND WaitForWindow(const wchar_t* title) {
    for (auto deadline = std::chrono::steady_clock::now() + 60s;
         std::chrono::steady_clock::now() < deadline;) {
        Search search{title, nullptr};
        EnumWindows(FindByTitle, reinterpret_cast<LPARAM>(&search));
        if (search.found != nullptr)
            return search.found;
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

// The first visible Edit among the dialog's descendants, in enumeration order, is taken as the
// file-name box.
BOOL CALLBACK FindEdit(HWND window, LPARAM context) {
    wchar_t name[32] = {};
    GetClassNameW(window, name, 32);
    if (std::wstring_view(name) == L"Edit" && IsWindowVisible(window)) {
        *reinterpret_cast<HWND*>(context) = window;
        return FALSE;
    }
    return TRUE;
}

// Plays the person: waits for the dialog, notes its OK button's text, then types the name and presses
// OK, or with an empty name cancels.
Seen Answer(const wchar_t* title, const std::wstring& name) {
    Seen seen;
    HWND dialog = WaitForWindow(title);
    if (dialog == nullptr)
        return seen;
    seen.found = true;
    std::this_thread::sleep_for(500ms); // the dialog finishes laying itself out
    wchar_t ok[64] = {};
    GetDlgItemTextW(dialog, IDOK, ok, 64);
    seen.okText = ok;
    if (name.empty()) {
        // Cancel is posted rather than sent, so this thread does not wait on the thread that runs
        // the dialog.
        PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
        return seen;
    }
    HWND edit = nullptr;
    EnumChildWindows(dialog, FindEdit, reinterpret_cast<LPARAM>(&edit));
    if (edit != nullptr)
        SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(name.c_str()));
    // The name is set with SendMessage, which returns only once the text is in place; OK is then
    // posted as a button click that carries the button's handle.
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
    return seen;
}

// The parameter picks the dialog: true for the shell's file-open dialog, false for the older
// common dialog.
class RealDialog : public ::testing::TestWithParam<bool> {
protected:
    Result<std::wstring> Show(const ChooseFileRequest& request) {
        return GetParam() ? ShowChooseFileDialog(request) : ShowClassicChooseFileDialog(request);
    }
};

TEST_P(RealDialog, AChosenFileIsAnsweredWithItsPath) {
    ComScope com;
    TestFolder folder;
    const std::filesystem::path picture = folder.Write("pic.jpg", "jpeg");
    const ChooseFileRequest request{folder.Path().wstring(), L"All files", L"*.*", L"Pick a picture",
                                    L"Choose"};
    // The person runs on its own thread because Show blocks until the dialog closes; get waits for
    // that thread after Show returns.
    std::future<Seen> person = std::async(std::launch::async, Answer, L"Pick a picture", picture.wstring());
    Result<std::wstring> chosen = Show(request);
    const Seen seen = person.get();
    ASSERT_TRUE(seen.found) << "no dialog with the title";
    // The OK label from the request must appear on the button in either dialog.
    EXPECT_EQ(seen.okText, L"Choose");
    ASSERT_TRUE(chosen) << chosen.code();
    // equivalent compares the files themselves, not how their paths are spelled.
    EXPECT_TRUE(std::filesystem::equivalent(*chosen, picture));
}

TEST_P(RealDialog, CancellingAnswersMinus128) {
    ComScope com;
    const ChooseFileRequest request{std::nullopt, L"All files", L"*.*", L"Cancel me", L""};
    std::future<Seen> person = std::async(std::launch::async, Answer, L"Cancel me", std::wstring());
    Result<std::wstring> chosen = Show(request);
    ASSERT_TRUE(person.get().found);
    EXPECT_EQ(chosen.code(), err::kUserCanceled);
}

INSTANTIATE_TEST_SUITE_P(Dialogs, RealDialog, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? "FileOpenDialog" : "ClassicDialog";
                         });

// The sink and the dialog each start at a count of 1. After Attach each holds the other, so an
// AddRef followed by a Release answers 2 for each. Detach drops both holds, leaving each at the
// single reference held here, which the last two Release calls bring to 0.
TEST(DialogEvents, AttachedTheSinkAndTheDialogHoldEachOtherUntilDetached) {
    ComScope com;
    CChooseFileDialogEvents* sink = CChooseFileDialogEvents::Create();
    IFileOpenDialog* dialog = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_IFileOpenDialog,
                               reinterpret_cast<void**>(&dialog)),
              S_OK);
    EXPECT_EQ(sink->Attach(dialog), S_OK);
    dialog->AddRef();
    EXPECT_EQ(dialog->Release(), 2u) << "the sink holds the dialog";
    sink->AddRef();
    EXPECT_EQ(sink->Release(), 2u) << "the advised dialog holds the sink";
    sink->Detach();
    EXPECT_EQ(sink->Release(), 0u);
    EXPECT_EQ(dialog->Release(), 0u);
}

} // namespace
} // namespace vell::windows
