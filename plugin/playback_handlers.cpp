// Vell_PlaySound: the sound plays (in the agent, or in this process on a thread of its own) while the host
// waits here, unless it plays in the background; a click, Escape or Command-period ends the wait.
#include "plugin/playback_wait.h"

#include "core/handlers/handlers.h"
#include "core/handlers/parameters.h"
#include "core/shared/globals.h"
#include "hostapi/host.h"
#include "platform/appkit/event_loop.h"

#include <pthread.h>

#include <atomic>

namespace vell::plugin {
namespace {

constexpr char kEscape = 27;
// The 1x1 modal window is placed here so it runs the session without being seen.
constexpr double kOffScreen = -200000;

// Passes false because PlaySoundAndWait has already set the playing state before starting this
// thread.
void* ForwardPlaySoundThread(void* context) {
    ForwardPlaySound(*static_cast<PlaybackContext*>(context), false);
    return nullptr;
}

bool StopsPlayback(const platform::appkit::Event& event) {
    switch (event.type) {
    case platform::appkit::kEventLeftMouseDown:
    case platform::appkit::kEventRightMouseDown:
    case platform::appkit::kEventOtherMouseDown:
        return true;
    case platform::appkit::kEventKeyDown:
        // Escape anywhere in the typed characters stops playback; a period stops it only together
        // with the Command modifier.
        return event.characters.find(kEscape) != std::string::npos ||
               (event.characters.find('.') != std::string::npos &&
                (event.modifierFlags & platform::appkit::kCommandKeyMask) != 0);
    default:
        return false;
    }
}

} // namespace

void ForwardPlaySound(PlaybackContext& context, bool setPlaying) {
    if (setPlaying)
        PlayState().store(1);
    context.answer = PlaySoundCall(context);
    // Clearing the state after the call returns is what ends WaitWhilePlaying's loop.
    PlayState().store(0);
}

int16_t PlaySoundInBackground(PlaybackContext& context) {
    ForwardPlaySound(context, true);
    return context.answer;
}

int16_t PlaySoundAndWait(PlaybackContext& context) {
    // Playing before the thread starts: the wait cannot end before the forward has begun.
    PlayState().store(1);
    pthread_attr_t attributes;
    // A thread error is returned as the host's result, and the state is cleared so nothing is left
    // playing.
    if (int error = pthread_attr_init(&attributes); error != 0) {
        PlayState().store(0);
        return static_cast<int16_t>(error);
    }
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    pthread_t thread;
    int error = pthread_create(&thread, &attributes, &ForwardPlaySoundThread, &context);
    pthread_attr_destroy(&attributes);
    if (error != 0) {
        PlayState().store(0);
        return static_cast<int16_t>(error);
    }
    WaitWhilePlaying();
    // The join makes sure context.answer has been written before it is read, and that the thread
    // has ended before the context on this stack goes away.
    if (int joinError = pthread_join(thread, nullptr); joinError != 0)
        return static_cast<int16_t>(joinError);
    return context.answer;
}

std::optional<platform::appkit::Event> PlaybackEventMonitor(const platform::appkit::Event& event) {
    // Any event seen after playback has ended also closes the modal session.
    if (PlayState().load() == 0)
        platform::appkit::StopModal();
    if (!StopsPlayback(event))
        return event;
    // A stopping event is swallowed (nullopt); all other events pass through unchanged.
    PlayState().store(0);
    platform::appkit::StopModal();
    return std::nullopt;
}

void WaitWhilePlaying() {
    // Saved so that the key window from before the off-screen window can be restored after the
    // session.
    std::optional<size_t> keyWindow = platform::appkit::CurrentWindowModel().keyWindow;
    int monitor = platform::appkit::AddLocalMonitorForEvents(&PlaybackEventMonitor);
    platform::appkit::Window window;
    window.className = "VellarionPlaybackWindow";
    window.frame = {kOffScreen, kOffScreen, 1, 1};
    window.contentView.frame = {0, 0, 1, 1};
    int session = platform::appkit::BeginModalSessionForWindow(window);
    // Ends when the session stops, when a mouse button is held down, or when the forwarding thread
    // clears the state.
    while (platform::appkit::RunModalSession(session) == platform::appkit::kModalRunContinues) {
        if (platform::appkit::MouseButtonDown()) {
            PlayState().store(0);
            platform::appkit::StopModal();
        }
        if (PlayState().load() == 0)
            break;
    }
    platform::appkit::EndModalSession(session);
    platform::appkit::RemoveMonitor(monitor);
    platform::appkit::MakeKeyWindow(keyWindow);
}

} // namespace vell::plugin

namespace vell::handlers {

int16_t Vell_PlaySound(int16_t functionId, const HostExprEnv* env, const HostDataVect* parms,
                       HostData* result) {
    // The answer starts at 0 and is set by ForwardPlaySound once the call returns.
    plugin::PlaybackContext context{functionId, env, parms, result, 0};
    // The body reads the flag the same way: a sound it plays in the foreground is always waited for.
    if (Result<bool> background = GetHostBooleanParameter(parms, 1); background.ok() && *background)
        return plugin::PlaySoundInBackground(context);
    // Any background flag that is missing or unreadable falls back to playing and waiting.
    return plugin::PlaySoundAndWait(context);
}

} // namespace vell::handlers
