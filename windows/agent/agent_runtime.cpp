#include "windows/agent/agent_runtime.h"

#include "core/shared/globals.h"
#include "windows/agent/host_call_sender.h"

#include <agent_call.h>
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vell::winagent {
namespace {

constexpr size_t kPageSize = 4096;
constexpr size_t kReadyEventNameBytes = 128;

// Exit codes of the agent.
constexpr int kExitDone = 0;
constexpr int kExitUsage = 2;
constexpr int kExitSetUp = 3;

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    explicit Handle(HANDLE h) : value(h == INVALID_HANDLE_VALUE ? nullptr : h) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (value != nullptr)
            CloseHandle(value);
    }
};

struct View {
    void* address = nullptr;
    ~View() {
        if (address != nullptr)
            UnmapViewOfFile(address);
    }
};

struct Binding {
    handle_t value = nullptr;
    ~Binding() {
        if (value != nullptr)
            RpcBindingFree(&value);
    }
};

// The work that the RPC threads hand to the main thread.
struct Work {
    const std::function<void()>* run;
    HANDLE done;
};

// The page's globals record as the process's record while the page is mapped.
struct PublishedRecord {
    explicit PublishedRecord(VELLARIONGLOBALS* record) { SetSharedGlobals(record); }
    ~PublishedRecord() { SetSharedGlobals(nullptr); }
    PublishedRecord(const PublishedRecord&) = delete;
    PublishedRecord& operator=(const PublishedRecord&) = delete;
};

// How long the agent waits, once its host has ended, for a body that holds the main thread to return
// before it ends without it (a body that waits for its input, say).
constexpr DWORD kTerminateGraceMs = 5000;

// The watchdog: a thread that waits for the host process to end, even while a body holds the main
// thread. It asks the main loop to end, and ends the process when the stop path has not ended the
// watchdog within the grace time.
class HostWatchdog {
public:
    explicit HostWatchdog(HANDLE host) : host_(host), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~HostWatchdog() {
        if (thread_.joinable()) {
            SetEvent(stop_.value);
            thread_.join();
        }
    }
    HostWatchdog(const HostWatchdog&) = delete;
    HostWatchdog& operator=(const HostWatchdog&) = delete;

    bool Start() {
        if (stop_.value == nullptr)
            return false;
        try {
            thread_ = std::thread([this] { Watch(); });
        } catch (...) {
            return false;
        }
        return true;
    }

private:
    void Watch() {
        const HANDLE waits[] = {host_, stop_.value};
        if (WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0)
            return;
        RequestQuit();
        if (WaitForSingleObject(stop_.value, kTerminateGraceMs) != WAIT_OBJECT_0)
            std::_Exit(kExitDone);
    }

    HANDLE host_;
    Handle stop_;
    std::thread thread_;
};

uint32_t g_host = 0;
uint8_t* g_page = nullptr;
std::mutex g_queueLock;
std::deque<Work> g_queue;
bool g_ending = false;
HANDLE g_wake = nullptr; // auto-reset: work was queued or the agent is asked to end

bool ParseProcessId(const wchar_t* text, uint32_t& pid) {
    wchar_t* end = nullptr;
    errno = 0;
    const unsigned long long value = std::wcstoull(text, &end, 10);
    if (*text < L'0' || *text > L'9' || *end != 0 || errno != 0 || value == 0 || value > 0xFFFFFFFFull)
        return false;
    pid = static_cast<uint32_t>(value);
    return true;
}

bool Bind(const std::wstring& endpoint, Binding& binding) {
    RPC_WSTR text = nullptr;
    std::wstring protocol = L"ncalrpc";
    std::wstring name = endpoint;
    if (RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocol.data()), nullptr,
                                 reinterpret_cast<RPC_WSTR>(name.data()), nullptr, &text) != RPC_S_OK)
        return false;
    const RPC_STATUS status = RpcBindingFromStringBindingW(text, &binding.value);
    RpcStringFreeW(&text);
    return status == RPC_S_OK;
}

bool Serve(const std::wstring& endpoint) {
    std::wstring protocol = L"ncalrpc";
    std::wstring name = endpoint;
    if (RpcServerUseProtseqEpW(reinterpret_cast<RPC_WSTR>(protocol.data()), 10,
                               reinterpret_cast<RPC_WSTR>(name.data()), nullptr) != RPC_S_OK)
        return false;
    if (RpcServerRegisterIf2(Serve_AgentCallInterface_v1_0_s_ifspec, nullptr, nullptr,
                             RPC_IF_ALLOW_CALLBACKS_WITH_NO_AUTH, RPC_C_LISTEN_MAX_CALLS_DEFAULT,
                             static_cast<unsigned>(-1), nullptr) != RPC_S_OK)
        return false;
    return RpcServerListen(1, RPC_C_LISTEN_MAX_CALLS_DEFAULT, TRUE) == RPC_S_OK;
}

// Runs queued work until the host ends or the agent is asked to end.
void MainLoop(HANDLE host) {
    const HANDLE waits[] = {host, g_wake};
    for (;;) {
        const DWORD which = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (which != WAIT_OBJECT_0 + 1)
            return; // the host ended (the watchdog), or the wait failed
        for (;;) {
            Work work{};
            {
                std::lock_guard lock(g_queueLock);
                if (g_ending)
                    return;
                if (g_queue.empty())
                    break;
                work = g_queue.front();
                g_queue.pop_front();
            }
            (*work.run)();
            SetEvent(work.done);
        }
    }
}

void EndServing() {
    {
        std::lock_guard lock(g_queueLock);
        g_ending = true;
        // Work that never ran is released: its callers answer that the agent is ending.
        for (const Work& work : g_queue)
            SetEvent(work.done);
        g_queue.clear();
    }
    RpcMgmtStopServerListening(nullptr);
    RpcServerUnregisterIf(Serve_AgentCallInterface_v1_0_s_ifspec, nullptr, FALSE);
}

} // namespace

uint32_t HostProcessId() {
    return g_host;
}

uint8_t* SharedPage() {
    return g_page;
}

bool RunOnMainThread(const std::function<void()>& run) {
    Handle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (done.value == nullptr)
        return false;
    {
        std::lock_guard lock(g_queueLock);
        if (g_ending)
            return false;
        g_queue.push_back(Work{&run, done.value});
    }
    SetEvent(g_wake);
    WaitForSingleObject(done.value, INFINITE);
    std::lock_guard lock(g_queueLock);
    return !g_ending;
}

void RequestQuit() {
    {
        std::lock_guard lock(g_queueLock);
        g_ending = true;
    }
    SetEvent(g_wake);
}

int RunAgent(int argc, wchar_t** argv) {
    uint32_t host = 0;
    if (argc != 2 || !ParseProcessId(argv[1], host))
        return kExitUsage;
    g_host = host;
    const std::wstring id = std::to_wstring(host);

    // The watchdog's handle first: an agent whose host is gone ends at once.
    Handle hostProcess(OpenProcess(SYNCHRONIZE, FALSE, host));
    Handle wake(CreateEventW(nullptr, FALSE, FALSE, nullptr));
    Handle section(
        OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, (L"Local\\vellarion." + id).c_str()));
    if (hostProcess.value == nullptr || wake.value == nullptr || section.value == nullptr)
        return kExitSetUp;
    HostWatchdog watchdog(hostProcess.value);
    if (!watchdog.Start())
        return kExitSetUp;
    g_wake = wake.value;
    View page;
    page.address = MapViewOfFile(section.value, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, kPageSize);
    if (page.address == nullptr)
        return kExitSetUp;
    g_page = static_cast<uint8_t*>(page.address);
    // The plug-in made the page's globals record; the bodies record their failures in it.
    PublishedRecord record(reinterpret_cast<VELLARIONGLOBALS*>(g_page));

    // The ready event's name stands at the start of the page, terminated within its 128 bytes.
    char readyName[kReadyEventNameBytes + 1] = {};
    std::memcpy(readyName, g_page, kReadyEventNameBytes);
    if (std::memchr(g_page, 0, kReadyEventNameBytes) == nullptr || readyName[0] == 0)
        return kExitSetUp;
    Handle ready(OpenEventA(EVENT_MODIFY_STATE, FALSE, readyName));
    Binding hostCalls;
    if (ready.value == nullptr || !Bind(L"vellarion." + id, hostCalls))
        return kExitSetUp;
    winlink::SetHostCallBinding(hostCalls.value);

    if (!StartBodies())
        return kExitSetUp;
    if (!Serve(L"drossel." + id)) {
        EndServing();
        StopBodies();
        return kExitSetUp;
    }
    SetEvent(ready.value);
    MainLoop(hostProcess.value);
    EndServing();
    StopBodies();
    winlink::SetHostCallBinding(nullptr);
    g_page = nullptr;
    return kExitDone;
}

} // namespace vell::winagent
