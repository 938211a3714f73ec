#include "agent/agent_application.h"

#include "agent/agent_calls.h"
#include "agent/host_watchdog.h"
#include "agentlink/agent_link.h"
#include "agentlink/controller.h"
#include "agentlink/launch_agent.h"
#include "agentlink/messages/agentcall_messages.h"
#include "agentlink/messages/hostapi_messages.h"
#include "core/alerts/foreground.h"
#include "core/shared/globals.h"
#include "media/bodies/media_engine.h"
#include "platform/appkit/application.h"
#include "platform/corefoundation/run_loop.h"
#include "plugin/plugin_entry.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

namespace vell::agent {
namespace {

constexpr int16_t kAgentApiVersion = 55;
constexpr char16_t kAgentHostVersion[] = u"Pro 14.0.1";
constexpr uint32_t kStringBufferUnits = 1024;
// How long a termination waits for the main thread before the process ends without its stop path.
constexpr int kTerminateGraceMs = 5000;

// The main thread's queue: calls handed over by other threads, and the request to terminate.
struct MainQueue {
    struct Task {
        const std::function<void()>* run;
        bool done = false;
        bool ran = false;
    };
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<Task*> tasks;
    bool terminating = false;
    bool inIdleTurn = false; // the main thread runs the run loop between calls
};

MainQueue gQueue;
std::thread::id gMainThread;
ExternCallRecord gRecord{};
std::string gBundleFolder;
std::unique_ptr<HostWatchdog> gWatchdog;

void SendRequest(uint8_t request, uint8_t byteParam, uint64_t pointerParam, uint32_t sizeParam,
                 int64_t result) {
    gRecord.request = request;
    gRecord.byteParam = byteParam;
    gRecord.pointerParam = pointerParam;
    gRecord.sizeParam = sizeParam;
    gRecord.result = result;
    FMExternCallProc(&gRecord);
}

// The bundle is the folder that holds the agent's program.
std::string OwnBundleFolder() {
    std::error_code error;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : program.parent_path().string();
}

// Termination requests by signal become an orderly end on the main thread.
void StartSignalThread() {
    sigset_t signals;
    sigemptyset(&signals);
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&signals, s);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        while (::sigwait(&signals, &received) == 0)
            TerminateAgentApplication();
    }).detach();
}

// Runs the handed-over calls, and between them the main run loop (the player pool's timer), until the
// application is to terminate; calls still queued then are released without running. A call handed over
// ends the run loop's idle turn, a termination whatever turn runs (WakeMainThread).
void RunMainLoop() {
    platform::corefoundation::RunLoop& loop = platform::corefoundation::RunLoop::Main();
    std::unique_lock lock(gQueue.mutex);
    while (!gQueue.terminating) {
        if (gQueue.tasks.empty()) {
            gQueue.inIdleTurn = true;
            lock.unlock();
            const platform::corefoundation::RunLoopResult turn = loop.RunInMode(
                platform::corefoundation::kRunLoopDefaultMode, std::numeric_limits<double>::infinity(), true);
            lock.lock();
            gQueue.inIdleTurn = false;
            // Nothing to run on the loop: wait for a call.
            if (turn == platform::corefoundation::RunLoopResult::kFinished)
                gQueue.changed.wait(lock, [] { return gQueue.terminating || !gQueue.tasks.empty(); });
            continue;
        }
        MainQueue::Task* task = gQueue.tasks.front();
        gQueue.tasks.pop_front();
        lock.unlock();
        (*task->run)();
        lock.lock();
        task->ran = true;
        task->done = true;
        gQueue.changed.notify_all();
    }
    for (MainQueue::Task* task : gQueue.tasks)
        task->done = true;
    gQueue.tasks.clear();
    gQueue.changed.notify_all();
}

// Called with the queue's lock held and the queue changed. A call handed over ends the idle turn with an
// empty block of the default mode; a stop would outlive a turn that has already ended and cut short the
// next run of the loop, such as a synchronous recording's in its own mode. A termination stops whatever
// run is going on, so that a recording running then is finished.
void WakeMainThread() {
    gQueue.changed.notify_all();
    if (gQueue.terminating)
        platform::corefoundation::RunLoop::Main().Stop();
    else if (gQueue.inIdleTurn)
        platform::corefoundation::RunLoop::Main().PerformBlock([] {},
                                                               platform::corefoundation::kRunLoopDefaultMode);
}

// The host's plug-in API version, which the plug-in wrote into the globals record at its Init; the
// agent's own while there is none.
int16_t EngineHostApiVersion() {
    const VELLARIONGLOBALS* globals = SharedGlobals();
    return globals != nullptr && globals->hostApiVersion != 0 ? int16_t(globals->hostApiVersion)
                                                              : kAgentApiVersion;
}

} // namespace

void InitAgentExternCallRecord(ExternCallRecord& record, const std::string& bundleFolder) {
    record = ExternCallRecord{};
    record.apiVersion = kAgentApiVersion;
    record.pluginBundle = reinterpret_cast<uint64_t>(bundleFolder.c_str());
    record.startScriptCallback = &AgentStartScriptCallback;
    record.currentEnvCallback = &AgentCurrentEnvCallback;
}

int AgentPluginLifecycle(const std::string& bundleFolder, int stopFlag) {
    if (stopFlag == 1) {
        bodies::StopMediaEngine();
        SendRequest(kHostRequestShutdown, 0, 0, 0, 0);
        if (gWatchdog) {
            gWatchdog->Stop();
            gWatchdog.reset();
        }
        return 0;
    }
    gMainThread = std::this_thread::get_id();
    gBundleFolder = bundleFolder;
    InitAgentExternCallRecord(gRecord, gBundleFolder);
    SetAgentLinkRole(agentlink::kServerTypeAgent, &ServeAgentCalls);
    char16_t buffer[kStringBufferUnits];
    for (uint8_t id : {128, 129, 131})
        SendRequest(kHostRequestGetString, id, 0, kStringBufferUnits, reinterpret_cast<int64_t>(buffer));
    SendRequest(kHostRequestInit, 0, reinterpret_cast<uint64_t>(kAgentHostVersion), 0, 0);
    if (gRecord.result != plugin::kPluginApiVersion) {
        agentlink::StopRPCController();
        return 0;
    }
    // The agent runs the bodies: its media engine runs from the entry's Init to its Shutdown, for the
    // host's plug-in API version that the plug-in handed over in the globals record.
    if (!bodies::StartMediaEngine(EngineHostApiVersion())) {
        SendRequest(kHostRequestShutdown, 0, 0, 0, 0);
        return 0;
    }
    if (!gWatchdog)
        gWatchdog = HostWatchdog::Create();
    // When this last check-in fails, the plug-in keeps the connection of the first one.
    if (std::shared_ptr<agentlink::RPCController> controller = agentlink::GetRPCController())
        (void)controller->CheckInWithPlugin();
    return 1;
}

void TerminateAgentApplication() {
    {
        std::lock_guard lock(gQueue.mutex);
        if (gQueue.terminating)
            return;
        gQueue.terminating = true;
        WakeMainThread();
    }
    // The main thread runs the stop path once its body (if any) returns. A body that does not return
    // in time (one that waits for a dialog, say) does not keep the process alive: it ends without it.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kTerminateGraceMs));
        std::_Exit(0);
    }).detach();
}

bool IsMainThread() {
    return std::this_thread::get_id() == gMainThread;
}

bool PerformOnMainThread(const std::function<void()>& task) {
    if (IsMainThread()) {
        task();
        return true;
    }
    MainQueue::Task entry{&task};
    std::unique_lock lock(gQueue.mutex);
    if (gQueue.terminating)
        return false;
    gQueue.tasks.push_back(&entry);
    WakeMainThread();
    gQueue.changed.wait(lock, [&] { return entry.done; });
    return entry.ran;
}

int RunAgentApplication(int, char**) {
    StartSignalThread();
    // A file that would pass the process's size limit fails its write (EFBIG) instead of ending the agent.
    ::signal(SIGXFSZ, SIG_IGN);
    // Invisible while idle: no Dock icon, never active until a dialog brings it to the front.
    platform::appkit::SetCurrentApplicationIdentifier(agentlink::kAgentServiceName);
    SetAgentForeground(false);
    bool started = AgentPluginLifecycle(OwnBundleFolder(), 0) == 1;
    if (!started)
        return 1;
    RunMainLoop();
    AgentPluginLifecycle(gBundleFolder, 1);
    return 0;
}

int16_t AgentStartScriptCallback(const HostText* fileName, const HostText* scriptName, uint8_t control,
                                 const HostData* parameter) {
    std::shared_ptr<agentlink::LinkChannel> channel = agentlink::GetRPCClientPort();
    int16_t answer = 0;
    if (!channel || fileName == nullptr || scriptName == nullptr || parameter == nullptr ||
        agentlink::HostApi_StartScript(
            *channel, *reinterpret_cast<const agentlink::AgentObjectHandle*>(fileName),
            *reinterpret_cast<const agentlink::AgentObjectHandle*>(scriptName), control,
            *reinterpret_cast<const agentlink::AgentObjectHandle*>(parameter), &answer) != 0)
        return 0;
    return answer;
}

int16_t AgentCurrentEnvCallback(HostExprEnv* env) {
    std::shared_ptr<agentlink::LinkChannel> channel = agentlink::GetRPCClientPort();
    int16_t answer = 0;
    if (!channel || env == nullptr ||
        agentlink::HostApi_CurrentEnv(*channel, *reinterpret_cast<const agentlink::AgentObjectHandle*>(env),
                                      &answer) != 0)
        return 0;
    return answer;
}

} // namespace vell::agent
