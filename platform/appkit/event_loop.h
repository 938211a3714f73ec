// The event loop of the host's application as a modal wait sees it: modal sessions, local event
// monitors, and the user's input, which the substitute host scripts (a click, Escape or Command-period
// after a given time) so that no wait depends on a person.
//
// Scripted input is a queue: each input is delivered once, `delayMs` after the start of the modal
// session in which it arrives; inputs not delivered when a session ends wait for the next session.
//
// The user is one for the processes of a host session: the host and the agent it starts, which take
// turns (the host waits while a body of the agent runs, the agent plays while the host waits for it).
// When the environment variable VELLARION_INPUT_QUEUE names a file when a process first uses the loop
// (or sets the queue), the queue lives in that file (one input a line), and a modal session of any of
// these processes takes the next input from it.
#pragma once

#include "platform/export.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/appkit/window_server.h"

namespace vell::platform::appkit {

enum EventType : int {
    kEventLeftMouseDown = 1,
    kEventRightMouseDown = 3,
    kEventKeyDown = 10,
    kEventOtherMouseDown = 25,
};

inline constexpr uint32_t kCommandKeyMask = 1u << 20;

struct Event {
    int type = 0;
    std::string characters; // key events
    uint32_t modifierFlags = 0;
};

struct ScriptedInput {
    int delayMs = 0;
    Event event;
};

// Reads "click@SECONDS", "right-click@", "other-click@", "escape@", "command-period@", "period@" or
// "key:C@" (one character C); none for anything else.
PLATFORM_EXPORT std::optional<ScriptedInput> ParseScriptedInput(std::string_view text);
// Replaces the queue of scripted input.
PLATFORM_EXPORT void SetScriptedInput(std::vector<ScriptedInput> inputs);
inline constexpr const char* kSharedInputVariable = "VELLARION_INPUT_QUEUE";
// For a wait of the host that is no modal session (a wait for the system's own input): takes the next
// input of the queue when it is due `elapsedMs` after the wait began, so that the order of the inputs
// holds across both kinds of wait.
PLATFORM_EXPORT std::optional<ScriptedInput> TakeDueScriptedInput(int elapsedMs);

// A local monitor sees every event before it is passed on; it answers the event to pass on, or none to
// swallow it.
using EventMonitor = std::function<std::optional<Event>(const Event&)>;
PLATFORM_EXPORT int AddLocalMonitorForEvents(EventMonitor monitor);
PLATFORM_EXPORT void RemoveMonitor(int monitor);

enum ModalResponse : int { kModalRunStopped = -1000, kModalRunContinues = -1002 };

// Puts the window in front of the others, makes it key and begins a modal session for it.
PLATFORM_EXPORT int BeginModalSessionForWindow(const Window& window);
// One turn of the session: the scripted input that is due goes through the monitors, and what they pass
// on reaches the host; without input the turn waits a little. Answers whether the session continues.
PLATFORM_EXPORT ModalResponse RunModalSession(int session);
// Stops the current modal session at the end of its turn.
PLATFORM_EXPORT void StopModal();
// Ends the session and orders its window out.
PLATFORM_EXPORT void EndModalSession(int session);

// Whether a mouse button is held: from a scripted click until the end of the next turn.
PLATFORM_EXPORT bool MouseButtonDown();
// Makes the window at that index of the model key (none: no key window).
PLATFORM_EXPORT void MakeKeyWindow(std::optional<size_t> index);

// The events passed on to the host since the queue was last set.
PLATFORM_EXPORT std::vector<Event> PassedOnEvents();

} // namespace vell::platform::appkit
