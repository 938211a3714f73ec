// The Windows playback wait: the input filter on its own, and waited playbacks under Wine with the test
// agent, whose playback runs until the play state is cleared or ends by itself.
#include "windows/agentlink/playback_wait.h"

#include "windows/agentlink/forwarded_call_test_support.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <thread>
#include <vector>

namespace vell::winlink {
namespace {

// One message fed to the filter, and whether Swallows should answer true for it.
struct Input {
    UINT message;
    WPARAM wParam;
    bool swallowed;
};

// Each case starts one fresh filter at playState, feeds it the inputs in order, and expects the
// byte to read playStateAfter at the end.
struct FilterCase {
    const char* name;
    uint8_t playState;
    std::vector<Input> inputs;
    uint8_t playStateAfter;
};

TEST(PlaybackInputFilter, StopsOnAClickOrTheHotKeyAndKeepsTheClickFromTheHost) {
    const WPARAM otherHotKey = kPlaybackHotKey + 1;
    // "another button's up" shows that only the button-up matching the stopping button-down is
    // swallowed; "a second click after the stop" shows that once the state is 0 a new click passes
    // to the host.
    const FilterCase cases[] = {
        {"left click", 2, {{WM_LBUTTONDOWN, 0, true}, {WM_LBUTTONUP, 0, true}}, 0},
        {"right click", 1, {{WM_RBUTTONDOWN, 0, true}, {WM_RBUTTONUP, 0, true}}, 0},
        {"middle click", 2, {{WM_MBUTTONDOWN, 0, true}, {WM_MBUTTONUP, 0, true}}, 0},
        {"the hot key", 2, {{WM_HOTKEY, kPlaybackHotKey, true}}, 0},
        {"another hot key", 2, {{WM_HOTKEY, otherHotKey, false}}, 2},
        {"keys and moves", 2, {{WM_KEYDOWN, VK_ESCAPE, false}, {WM_MOUSEMOVE, 0, false}}, 2},
        {"a click when stopped", 0, {{WM_RBUTTONDOWN, 0, false}, {WM_RBUTTONUP, 0, false}}, 0},
        {"another button's up",
         2,
         {{WM_LBUTTONDOWN, 0, true}, {WM_RBUTTONUP, 0, false}, {WM_LBUTTONUP, 0, true}},
         0},
        {"a second click after the stop",
         2,
         {{WM_LBUTTONDOWN, 0, true},
          {WM_LBUTTONUP, 0, true},
          {WM_LBUTTONDOWN, 0, false},
          {WM_LBUTTONUP, 0, false}},
         0},
    };
    for (const FilterCase& c : cases) {
        // The filter clears this local byte through the atomic_ref wrapped around it, and the
        // final check reads it back.
        uint8_t playState = c.playState;
        PlaybackInputFilter filter;
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            MSG message{};
            message.message = c.inputs[i].message;
            message.wParam = c.inputs[i].wParam;
            EXPECT_EQ(filter.Swallows(message, std::atomic_ref<uint8_t>(playState)), c.inputs[i].swallowed)
                << c.name << ", message " << i;
        }
        EXPECT_EQ(playState, c.playStateAfter) << c.name;
    }
}

// A window under the pointer that counts the clicks it receives.
class ClickTarget {
public:
    // Makes a topmost 300x300 popup at the screen's corner, brings it forward and puts the pointer
    // at its centre, so the synthesized clicks land on it.
    ClickTarget() {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = &Procedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VellPlaybackClickTarget";
        RegisterClassW(&windowClass);
        window_ = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 0, 0,
                                  300, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
        SetForegroundWindow(window_);
        SetCursorPos(150, 150);
        clicks_ = 0;
    }
    ~ClickTarget() { DestroyWindow(window_); }
    bool Made() const { return window_ != nullptr; }
    static int Clicks() { return clicks_; }

private:
    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        // Both halves count, so one click that reached the window would make 2.
        if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
            ++clicks_;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    // Static because the window procedure is static and carries no pointer to the object; each new
    // target resets it.
    static inline int clicks_ = 0;
    HWND window_ = nullptr;
};

void SendInputs(std::vector<INPUT> inputs) {
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

void Click() {
    INPUT down{};
    down.type = INPUT_MOUSE;
    down.mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    // The release copies the press and changes only its flag, so both go out in one SendInput
    // call.
    INPUT up = down;
    up.mi.dwFlags = MOUSEEVENTF_LEFTUP;
    SendInputs({down, up});
}

void PressEscape() {
    INPUT down{};
    down.type = INPUT_KEYBOARD;
    down.ki.wVk = VK_ESCAPE;
    INPUT up = down;
    up.ki.dwFlags = KEYEVENTF_KEYUP;
    SendInputs({down, up});
}

// Gives the input once the agent plays (play state 2), from a thread of its own while the test's thread
// waits.
class InputOncePlaying {
public:
    explicit InputOncePlaying(void (*input)()) {
        thread_ = std::thread([input] {
            // Reads the byte where the agent writes it, at its offset in the shared page.
            std::atomic_ref<uint8_t> playState(SharedGlobalsPage()[kPlayStateOffset]);
            // Polls every 10 ms for up to 6000 ticks (about 60 s), then gives the input whether or
            // not the state reached 2.
            for (int tick = 0; tick < 6000 && playState.load() != 2; ++tick)
                Sleep(10);
            input();
        });
    }
    // Joining here keeps the thread's input inside the scope of the wait it targets.
    ~InputOncePlaying() { thread_.join(); }

private:
    std::thread thread_;
};

struct Playback {
    int32_t status;
    int32_t forwarded;
    std::string result;
};

Playback Play(const char* how, void (*input)() = nullptr) {
    Call call(how);
    // forwarded starts at -1, so a test can tell that no forward ran.
    PlaybackCall playback{Call::kFunctionId, call.Env(), call.Parms(), call.ResultData(), -1};
    int32_t status = 0;
    if (input != nullptr) {
        // The giver's thread starts before the wait and is joined at the end of this block, after
        // the wait has returned.
        InputOncePlaying giver(input);
        status = WaitWhilePlaying(playback);
    } else {
        status = WaitWhilePlaying(playback);
    }
    // The result text is read only when the forward answered 0.
    return {status, playback.forwarded, playback.forwarded == 0 ? call.Result() : std::string()};
}

class PlaybackWaitTest : public testing::Test {
protected:
    void SetUp() override {
        AgentLinkSettings settings;
        settings.module = GetModuleHandleW(nullptr);
        settings.startLimit = std::chrono::milliseconds(60000);
        // Each test connects the agent link with a 60 s start limit and an empty LinkHost.
        ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    }
    void TearDown() override { DisconnectAgent(); }
};

TEST_F(PlaybackWaitTest, TheWaitEndsWhenThePlaybackEndsOrTheUserClicksOrPressesEscape) {
    ClickTarget target;
    ASSERT_TRUE(target.Made());
    // "ends" asks the test agent for a playback that ends by itself; the byte is then back at 0,
    // as ForwardPlaySound stores after the forward.
    const Playback ended = Play("ends");
    EXPECT_EQ(ended.status, 0);
    EXPECT_EQ(ended.forwarded, 0);
    EXPECT_EQ(ended.result, "ended");
    EXPECT_EQ(SharedGlobalsPage()[kPlayStateOffset], 0);

    const Playback clicked = Play("stop", &Click);
    EXPECT_EQ(clicked.status, 0);
    EXPECT_EQ(clicked.result, "stopped");
    // The filter swallowed the button-down and its button-up, so the window counted neither.
    EXPECT_EQ(ClickTarget::Clicks(), 0) << "the click that stopped the playback reached the host";

    // Escape reaches the wait as the WM_HOTKEY of kPlaybackHotKey.
    const Playback escaped = Play("stop", &PressEscape);
    EXPECT_EQ(escaped.status, 0);
    EXPECT_EQ(escaped.result, "stopped");
    // The hot key is free again once the wait has ended.
    ASSERT_TRUE(RegisterHotKey(nullptr, kPlaybackHotKey, 0, VK_ESCAPE));
    UnregisterHotKey(nullptr, kPlaybackHotKey);
}

TEST_F(PlaybackWaitTest, AHotKeyThatCannotBeRegisteredAnswersTheSystemsErrorAndNothingPlays) {
    // Another thread holds the hot key's id: the wait's registration on this thread fails.
    HANDLE registered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        RegisterHotKey(nullptr, kPlaybackHotKey, 0, VK_ESCAPE);
        SetEvent(registered);
        WaitForSingleObject(release, 30000);
        UnregisterHotKey(nullptr, kPlaybackHotKey);
    });
    // Plays only once the holder thread has the hot key.
    WaitForSingleObject(registered, 30000);
    const Playback refused = Play("ends");
    SetEvent(release);
    holder.join();
    CloseHandle(registered);
    CloseHandle(release);
    // The wait answers the error that the failed RegisterHotKey left.
    EXPECT_EQ(refused.status, static_cast<int32_t>(ERROR_HOTKEY_ALREADY_REGISTERED));
    // The initial -1 is untouched: ForwardPlaySound never ran.
    EXPECT_EQ(refused.forwarded, -1) << "the call was forwarded";
    // With nothing forwarded, the connection made in SetUp has no agent process.
    EXPECT_EQ(AgentProcessId(), 0u) << "an agent was started";
}

} // namespace
} // namespace vell::winlink
