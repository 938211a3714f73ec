/*
 * Delivers scripted input to modal sessions, and can share the input queue with other processes
 * through a file. All loop state sits in one mutex-guarded LoopState. Each operation that takes
 * input first reloads the queue from the shared file and writes it back after taking, so when
 * sharing is on the file holds the real queue. Sessions also edit the window model: beginning one
 * puts its window in front as key, and ending one removes the first window of that class. Callers
 * begin a session, run turns until kModalRunStopped, then end it.
 */
#include "platform/appkit/event_loop.h"

#include "base/environment.h"

#include <charconv>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

namespace vell::platform::appkit {
namespace {

using Clock = std::chrono::steady_clock;

// How long a turn of a modal session waits when no input is due.
constexpr auto kTurnWait = std::chrono::milliseconds(10);
// Upper bound on a scripted delay: one day, 86,400,000 ms, which fits in an int.
constexpr int kMaxDelayMs = 24 * 3600 * 1000;

// A UTF-8 path as the file streams take it (on Windows, UTF-16 rather than the ANSI code page).
std::filesystem::path PathOf(const std::string& utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

// An unset variable yields an empty name, which turns sharing off.
std::string SharedInputFile() {
    return vell::GetEnv(kSharedInputVariable).value_or("");
}

struct LoopState {
    std::mutex mutex;
    std::deque<ScriptedInput> queue;
    // Where the queue lives when the processes of a host session share it.
    std::string sharedFile = SharedInputFile();
    // Keyed by increasing id, so monitors run in the order they were added.
    std::map<int, EventMonitor> monitors;
    int nextMonitor = 1;
    int nextSession = 1;
    int session = 0; // the current modal session, 0 for none
    Clock::time_point sessionStart;
    bool stopRequested = false;
    // Set to 1 when a non-key event is delivered and decremented at the start of each turn.
    int mouseDownTurns = 0;
    // Events that got past every monitor; SetScriptedInput clears them.
    std::vector<Event> passedOn;
    std::string sessionWindowClass;
};

LoopState& State() {
    static LoopState state;
    return state;
}

// An input as a line of the shared queue: "delay type modifiers characters", the characters in hex.
std::string FormatInput(const ScriptedInput& input) {
    // Example: a Command-period key down due at 200 ms becomes "200 10 1048576 2e".
    std::string line = std::to_string(input.delayMs) + " " + std::to_string(input.event.type) + " " +
                       std::to_string(input.event.modifierFlags) + " ";
    static constexpr char kHex[] = "0123456789abcdef";
    // Two hex digits per byte, so spaces and newlines in the characters cannot break the line's
    // fields.
    for (const unsigned char c : input.event.characters)
        line += {kHex[c >> 4], kHex[c & 15]};
    return line;
}

std::optional<ScriptedInput> ParseInputLine(const std::string& line) {
    std::istringstream fields(line);
    ScriptedInput input;
    std::string hex;
    // All three numeric fields must parse; the caller drops a line that fails.
    if (!(fields >> input.delayMs >> input.event.type >> input.event.modifierFlags))
        return std::nullopt;
    fields >> hex;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        unsigned value = 0;
        if (std::from_chars(hex.data() + i, hex.data() + i + 2, value, 16).ec != std::errc())
            return std::nullopt;
        input.event.characters += char(value);
    }
    return input;
}

// The shared queue into the state's, and back; the lock is held.
void LoadSharedQueue(LoopState& s) {
    if (s.sharedFile.empty())
        return;
    // The file replaces the memory queue entirely, so inputs another process took are gone here
    // too. A missing file leaves the queue empty.
    s.queue.clear();
    std::ifstream file(PathOf(s.sharedFile));
    for (std::string line; std::getline(file, line);) {
        if (std::optional<ScriptedInput> input = ParseInputLine(line))
            s.queue.push_back(*input);
    }
}

// Truncates the file and rewrites the whole queue; an empty queue leaves an empty file.
void StoreSharedQueue(const LoopState& s) {
    if (s.sharedFile.empty())
        return;
    std::ofstream file(PathOf(s.sharedFile), std::ios::trunc);
    for (const ScriptedInput& input : s.queue)
        file << FormatInput(input) << '\n';
}

Event KeyDown(std::string characters, uint32_t modifiers = 0) {
    return Event{kEventKeyDown, std::move(characters), modifiers};
}

} // namespace

std::optional<ScriptedInput> ParseScriptedInput(std::string_view text) {
    // Splits at the last '@', so "key:@@1" names the '@' key, due after one second.
    size_t at = text.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    std::string_view name = text.substr(0, at);
    std::string_view time = text.substr(at + 1);
    double seconds = -1;
    auto [end, error] = std::from_chars(time.data(), time.data() + time.size(), seconds);
    // Rejects trailing text, negatives, NaN (which fails seconds >= 0) and anything above a day,
    // infinity included.
    if (error != std::errc() || end != time.data() + time.size() || !(seconds >= 0) ||
        seconds * 1000 > kMaxDelayMs)
        return std::nullopt;
    ScriptedInput input;
    input.delayMs = static_cast<int>(seconds * 1000);
    if (name == "click")
        input.event = Event{kEventLeftMouseDown, "", 0};
    else if (name == "right-click")
        input.event = Event{kEventRightMouseDown, "", 0};
    else if (name == "other-click")
        input.event = Event{kEventOtherMouseDown, "", 0};
    else if (name == "escape")
        input.event = KeyDown("\x1B");
    else if (name == "command-period")
        input.event = KeyDown(".", kCommandKeyMask);
    else if (name == "period")
        input.event = KeyDown(".");
    else if (name.size() == 5 && name.substr(0, 4) == "key:")
        input.event = KeyDown(std::string(name.substr(4)));
    else
        return std::nullopt;
    return input;
}

void SetScriptedInput(std::vector<ScriptedInput> inputs) {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    // Re-reads the variable, so a process that set it after first use shares the queue from here
    // on.
    s.sharedFile = SharedInputFile();
    s.queue.assign(inputs.begin(), inputs.end());
    StoreSharedQueue(s);
    s.passedOn.clear();
}

std::optional<ScriptedInput> TakeDueScriptedInput(int elapsedMs) {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    // Reloads first, so this process sees what other processes have already taken.
    LoadSharedQueue(s);
    // Only the front input is considered; a later input with a smaller delay still waits behind
    // it.
    if (s.queue.empty() || s.queue.front().delayMs > elapsedMs)
        return std::nullopt;
    ScriptedInput input = s.queue.front();
    s.queue.pop_front();
    StoreSharedQueue(s);
    return input;
}

int AddLocalMonitorForEvents(EventMonitor monitor) {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextMonitor++;
    s.monitors.emplace(id, std::move(monitor));
    return id;
}

void RemoveMonitor(int monitor) {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    s.monitors.erase(monitor);
}

int BeginModalSessionForWindow(const Window& window) {
    // Updates the window model under its own lock before taking the loop's lock, so the two
    // mutexes are not held together here.
    WindowModel model = CurrentWindowModel();
    model.windows.insert(model.windows.begin(), window);
    model.keyWindow = 0;
    SetWindowModel(model);
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    // Session ids start at 1 because 0 means no session. A new session replaces any current one
    // and clears a pending stop.
    s.session = s.nextSession++;
    s.sessionStart = Clock::now();
    s.stopRequested = false;
    s.sessionWindowClass = window.className;
    return s.session;
}

ModalResponse RunModalSession(int session) {
    LoopState& s = State();
    std::unique_lock lock(s.mutex);
    // A stale id reads as stopped, so an older session's loop ends once another session has begun.
    if (session != s.session)
        return kModalRunStopped;
    if (s.mouseDownTurns > 0)
        --s.mouseDownTurns;
    LoadSharedQueue(s);
    bool delivered = false;
    // Delivers every input already due, oldest first, until a monitor stops the session.
    while (!s.queue.empty() && !s.stopRequested &&
           Clock::now() >= s.sessionStart + std::chrono::milliseconds(s.queue.front().delayMs)) {
        Event event = s.queue.front().event;
        s.queue.pop_front();
        delivered = true;
        // Any delivered event other than a key down counts as a mouse click.
        if (event.type != kEventKeyDown)
            s.mouseDownTurns = 1;
        // Copies the monitors so they can run without the lock, since a monitor may call StopModal
        // or change the monitors, which take this same mutex.
        std::vector<EventMonitor> monitors;
        for (auto& [id, monitor] : s.monitors)
            monitors.push_back(monitor);
        lock.unlock(); // a monitor may stop the session
        std::optional<Event> passed = event;
        for (EventMonitor& monitor : monitors) {
            if (!passed)
                break;
            // Each monitor sees what the previous one passed on; the first to answer none swallows
            // the event.
            passed = monitor(*passed);
        }
        lock.lock();
        if (passed)
            s.passedOn.push_back(*passed);
    }
    if (delivered)
        StoreSharedQueue(s);
    // An idle turn sleeps without the lock, so loops over RunModalSession do not spin and other
    // threads can stop the session.
    if (!delivered && !s.stopRequested) {
        lock.unlock();
        std::this_thread::sleep_for(kTurnWait);
        lock.lock();
    }
    return s.stopRequested ? kModalRunStopped : kModalRunContinues;
}

void StopModal() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    s.stopRequested = true;
}

void EndModalSession(int session) {
    std::string windowClass;
    {
        LoopState& s = State();
        std::lock_guard lock(s.mutex);
        // Ending a session that is not current does nothing, and leaves the window model as it is.
        if (session != s.session)
            return;
        // Undelivered inputs stay queued for the next session.
        s.session = 0;
        s.stopRequested = false;
        s.mouseDownTurns = 0;
        windowClass = s.sessionWindowClass;
    }
    WindowModel model = CurrentWindowModel();
    for (size_t i = 0; i < model.windows.size(); ++i) {
        if (model.windows[i].className == windowClass) {
            model.windows.erase(model.windows.begin() + static_cast<std::ptrdiff_t>(i));
            // Keeps the key index on the same window. With windows A, B, C and key 2, removing A
            // makes the key 1. Removing the key window leaves no key.
            if (model.keyWindow && *model.keyWindow == i)
                model.keyWindow.reset();
            else if (model.keyWindow && *model.keyWindow > i)
                --*model.keyWindow;
            break;
        }
    }
    SetWindowModel(model);
}

bool MouseButtonDown() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    return s.mouseDownTurns > 0;
}

void MakeKeyWindow(std::optional<size_t> index) {
    WindowModel model = CurrentWindowModel();
    // An index past the end counts as none.
    model.keyWindow = index && *index < model.windows.size() ? index : std::nullopt;
    SetWindowModel(model);
}

std::vector<Event> PassedOnEvents() {
    LoopState& s = State();
    std::lock_guard lock(s.mutex);
    return s.passedOn;
}

} // namespace vell::platform::appkit
