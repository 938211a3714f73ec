// The timing rule of the scripted user for the host's waits that are no modal sessions.
#include "scripted_user.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vellhost {
namespace {

// One call to Look, made atMs milliseconds after the case's start.
struct Look {
    bool waiting;
    uint64_t calculation;
    int atMs;
    int given; // the event type given, 0 for none
};

// The queue texts in order, for ParseScriptedInput, and the looks made in turn on one fresh timer.
struct TimerCase {
    const char* name;
    std::vector<const char*> queue;
    std::vector<Look> looks;
};

// Look reports the given input's event type, which is compared against these.
constexpr int kClick = vell::platform::appkit::kEventLeftMouseDown;
constexpr int kRightClick = vell::platform::appkit::kEventRightMouseDown;
constexpr int kKey = vell::platform::appkit::kEventKeyDown;

// In the first case the wait begins at the 100 ms look, so the click due 0.3 s later comes at 400
// ms, not 300. The 500 ms look gets nothing because that wait already had its input.
TEST(WaitInputTimer, GivesEachInputItsDelayAfterTheStartOfAWaitOneAWait) {
    const TimerCase cases[] = {
        {"due its delay after the wait began",
         {"click@0.3"},
         {{false, 1, 0, 0}, {true, 1, 100, 0}, {true, 1, 399, 0}, {true, 1, 400, kClick}, {true, 1, 500, 0}}},
        {"nothing outside a wait",
         {"click@0"},
         {{false, 1, 0, 0}, {false, 1, 1000, 0}, {true, 1, 1010, kClick}}},
        {"one input a wait, the next for the next wait",
         {"click@0", "escape@0"},
         {{true, 1, 0, kClick},
          {true, 1, 10, 0},
          {true, 1, 1000, 0},
          {false, 1, 1010, 0},
          {true, 1, 1020, kKey}}},
        {"an input not given by the wait's end waits for the next wait, timed from its start",
         {"click@0.5"},
         {{true, 1, 0, 0},
          {true, 1, 300, 0},
          {false, 1, 400, 0},
          {true, 1, 1000, 0},
          {true, 1, 1499, 0},
          {true, 1, 1500, kClick}}},
        {"the queue's order holds: a later input due sooner waits its turn",
         {"right-click@0.2", "escape@0"},
         {{true, 1, 0, 0},
          {true, 1, 199, 0},
          {true, 1, 200, kRightClick},
          {false, 1, 210, 0},
          {true, 1, 220, kKey}}},
        {"a new calculation is a new wait, though no look saw the last one end",
         {"click@0", "escape@0.1"},
         {{true, 1, 0, kClick},
          {true, 1, 500, 0},
          {true, 2, 600, 0},
          {true, 2, 699, 0},
          {true, 2, 700, kKey}}},
        {"an empty queue gives nothing", {}, {{true, 1, 0, 0}, {true, 1, 100000, 0}}},
    };
    // In the fourth case the first wait runs from 0 to 400 ms without its click. The next wait
    // begins at 1000 ms, so the click's 500 ms delay makes it due at 1500.
    for (const TimerCase& c : cases) {
        std::vector<vell::platform::appkit::ScriptedInput> queue;
        for (const char* text : c.queue)
            queue.push_back(*vell::platform::appkit::ParseScriptedInput(text));
        // Each case replaces the shared queue with its own inputs.
        vell::platform::appkit::SetScriptedInput(queue);
        WaitInputTimer timer;
        // The steady clock's epoch. The timer only subtracts time points, so atMs works as the
        // time since the case began.
        const WaitInputTimer::Clock::time_point start{};
        for (const Look& look : c.looks) {
            std::optional<vell::platform::appkit::ScriptedInput> given =
                timer.Look(look.waiting, look.calculation, start + std::chrono::milliseconds(look.atMs));
            // 0 stands for no input; the message names the case and the look.
            EXPECT_EQ(given ? given->event.type : 0, look.given) << c.name << ", at " << look.atMs << " ms";
        }
    }
    // Empties the shared queue so nothing left here reaches later tests.
    vell::platform::appkit::SetScriptedInput({});
}

// What the timer took is gone for the modal sessions, which take from the same queue.
TEST(WaitInputTimer, TakesFromTheQueueTheModalSessionsShare) {
    vell::platform::appkit::SetScriptedInput({*vell::platform::appkit::ParseScriptedInput("click@0"),
                                              *vell::platform::appkit::ParseScriptedInput("escape@0")});
    WaitInputTimer timer;
    // The first waiting look starts the wait and takes the click, which is due at 0 ms.
    ASSERT_TRUE(timer.Look(true, 1, WaitInputTimer::Clock::now()));
    // A direct take now gets the escape, so the click the timer took is gone from the queue.
    std::optional<vell::platform::appkit::ScriptedInput> next =
        vell::platform::appkit::TakeDueScriptedInput(0);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->event.characters, "\x1B");
    // Nothing is left in the queue.
    EXPECT_FALSE(vell::platform::appkit::TakeDueScriptedInput(0));
}

} // namespace
} // namespace vellhost
