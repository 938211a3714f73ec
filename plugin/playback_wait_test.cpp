// The playback wait's event filter and modal wait, in the plug-in's process.
#include "plugin/playback_wait.h"

#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace vell {
namespace {

class PlaybackWait : public HandlerTest {
protected:
    void TearDown() override {
        appkit::SetScriptedInput({});
        HandlerTest::TearDown();
    }
    std::atomic_ref<uint8_t> State() { return std::atomic_ref<uint8_t>(Globals()->playState); }
};

TEST_F(PlaybackWait, TheFilterStopsOnClicksEscapeAndCommandPeriodOnly) {
    struct Case {
        const char* name;
        appkit::Event event;
        bool stops;
    } cases[] = {
        {"left click", {appkit::kEventLeftMouseDown, "", 0}, true},
        {"right click", {appkit::kEventRightMouseDown, "", 0}, true},
        {"other click", {appkit::kEventOtherMouseDown, "", 0}, true},
        {"escape", {appkit::kEventKeyDown, "\x1B", 0}, true},
        {"escape among others", {appkit::kEventKeyDown, "a\x1B", 0}, true},
        {"command-period", {appkit::kEventKeyDown, ".", appkit::kCommandKeyMask}, true},
        {"plain period", {appkit::kEventKeyDown, ".", 0}, false},
        {"command-a", {appkit::kEventKeyDown, "a", appkit::kCommandKeyMask}, false},
        {"another event", {99, "", 0}, false},
    };
    for (const Case& c : cases) {
        State().store(2);
        std::optional<appkit::Event> passed = PlaybackEventMonitor(c.event);
        EXPECT_EQ(!passed.has_value(), c.stops) << c.name;
        EXPECT_EQ(State().load(), c.stops ? 0 : 2) << c.name;
    }
}

TEST_F(PlaybackWait, EndsOnAClickAndRestoresTheKeyWindow) {
    appkit::WindowModel model;
    model.windows.push_back(appkit::Window{"FMDocWindowCocoa", {0, 0, 100, 100}, {}});
    model.windows.push_back(appkit::Window{"Other", {0, 0, 100, 100}, {}});
    model.keyWindow = 1;
    appkit::SetWindowModel(model);
    appkit::SetScriptedInput({*appkit::ParseScriptedInput("click@0")});
    State().store(1);
    WaitWhilePlaying();
    EXPECT_EQ(State().load(), 0);
    appkit::WindowModel after = appkit::CurrentWindowModel();
    EXPECT_EQ(after.windows.size(), 2u);
    EXPECT_EQ(after.keyWindow, std::optional<size_t>(1));
    EXPECT_TRUE(appkit::PassedOnEvents().empty());
}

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
    std::optional<appkit::ScriptedInput> input = appkit::ParseScriptedInput("command-period@1.5");
    ASSERT_TRUE(input);
    EXPECT_EQ(input->delayMs, 1500);
    EXPECT_EQ(input->event.modifierFlags, appkit::kCommandKeyMask);
    EXPECT_EQ(appkit::ParseScriptedInput("key:x@0")->event.characters, "x");
    for (const char* bad :
         {"click", "click@", "click@-1", "click@x", "wave@1", "key:xy@1", "@1", "click@1e12"})
        EXPECT_FALSE(appkit::ParseScriptedInput(bad)) << bad;
}

} // namespace
} // namespace vell
