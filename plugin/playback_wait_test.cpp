// The playback wait's event filter and modal wait, in the plug-in's process.
#include "plugin/playback_wait.h"

#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vell::plugin {
namespace {

// Shared fixture for the wait tests. State() gives atomic access to the play state byte of the
// globals record, which the wait and the test's own threads read and write.
class PlaybackWait : public testing::HandlerTest {
protected:
    void TearDown() override {
        // Clears any scripted events left over, so a later test starts with no pending input.
        platform::appkit::SetScriptedInput({});
        HandlerTest::TearDown();
    }
    std::atomic_ref<uint8_t> State() { return std::atomic_ref<uint8_t>(Globals()->playState); }
};

// Each case starts at play state 2. A stopping event must come back empty and drop the state to 0;
// any other event is passed on and leaves 2. The cases show that Escape counts anywhere in the
// characters, and that a period needs Command and Command needs a period.
TEST_F(PlaybackWait, TheFilterStopsOnClicksEscapeAndCommandPeriodOnly) {
    struct Case {
        const char* name;
        platform::appkit::Event event;
        bool stops;
    } cases[] = {
        {"left click", {platform::appkit::kEventLeftMouseDown, "", 0}, true},
        {"right click", {platform::appkit::kEventRightMouseDown, "", 0}, true},
        {"other click", {platform::appkit::kEventOtherMouseDown, "", 0}, true},
        {"escape", {platform::appkit::kEventKeyDown, "\x1B", 0}, true},
        {"escape among others", {platform::appkit::kEventKeyDown, "a\x1B", 0}, true},
        {"command-period", {platform::appkit::kEventKeyDown, ".", platform::appkit::kCommandKeyMask}, true},
        {"plain period", {platform::appkit::kEventKeyDown, ".", 0}, false},
        {"command-a", {platform::appkit::kEventKeyDown, "a", platform::appkit::kCommandKeyMask}, false},
        {"another event", {99, "", 0}, false},
    };
    for (const Case& c : cases) {
        State().store(2);
        std::optional<platform::appkit::Event> passed = PlaybackEventMonitor(c.event);
        EXPECT_EQ(!passed.has_value(), c.stops) << c.name;
        EXPECT_EQ(State().load(), c.stops ? 0 : 2) << c.name;
    }
}

// A scripted click at 0 ms ends the wait. Afterwards both windows still exist, the key window is
// back at index 1, and the click was swallowed rather than passed on.
TEST_F(PlaybackWait, EndsOnAClickAndRestoresTheKeyWindow) {
    platform::appkit::WindowModel model;
    model.windows.push_back(platform::appkit::Window{"FMDocWindowCocoa", {0, 0, 100, 100}, {}});
    model.windows.push_back(platform::appkit::Window{"Other", {0, 0, 100, 100}, {}});
    model.keyWindow = 1;
    platform::appkit::SetWindowModel(model);
    platform::appkit::SetScriptedInput({*platform::appkit::ParseScriptedInput("click@0")});
    State().store(1);
    WaitWhilePlaying();
    EXPECT_EQ(State().load(), 0);
    platform::appkit::WindowModel after = platform::appkit::CurrentWindowModel();
    EXPECT_EQ(after.windows.size(), 2u);
    EXPECT_EQ(after.keyWindow, std::optional<size_t>(1));
    EXPECT_TRUE(platform::appkit::PassedOnEvents().empty());
}

// No input arrives here: a second thread clears the state after 20 ms, and the wait has to notice
// that by itself and return.
TEST_F(PlaybackWait, EndsWhenThePlaybackEndsWithoutInput) {
    State().store(2);
    std::thread agent([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        State().store(0);
    });
    WaitWhilePlaying();
    agent.join();
    EXPECT_EQ(State().load(), 0);
}

TEST(ScriptedInput, ParsesEventsAndTimes) {
    std::optional<platform::appkit::ScriptedInput> input =
        platform::appkit::ParseScriptedInput("command-period@1.5");
    ASSERT_TRUE(input);
    // The time after '@' is read as seconds, so 1.5 becomes 1500 ms.
    EXPECT_EQ(input->delayMs, 1500);
    EXPECT_EQ(input->event.modifierFlags, platform::appkit::kCommandKeyMask);
    EXPECT_EQ(platform::appkit::ParseScriptedInput("key:x@0")->event.characters, "x");
    // The refused inputs: a missing time, an empty, negative or non-numeric time, an unknown
    // event, a key of two characters, a missing event, and a time too large to hold.
    for (const char* bad :
         {"click", "click@", "click@-1", "click@x", "wave@1", "key:xy@1", "@1", "click@1e12"})
        EXPECT_FALSE(platform::appkit::ParseScriptedInput(bad)) << bad;
}

} // namespace
} // namespace vell::plugin
