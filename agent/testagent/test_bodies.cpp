// The body table of the test agent: bodies that show the link at work without the media engine.
#include "agent/agent_calls.h"
#include "core/handlers/result_text.h"
#include "core/shared/error_record.h"
#include "core/shared/globals.h"
#include "hostapi/host.h"

#include "agentlink/controller.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <thread>

namespace vell::agent {
namespace {

constexpr auto kStep = std::chrono::milliseconds(5);
constexpr int kPlayLimitSteps = 2000;  // a test playback plays at most 10 seconds
constexpr int kStallLimitSteps = 6000; // a stalled body gives up after 30 seconds

// Records -50 under "Vell_Get": the error crosses in the shared page.
int16_t RecordAnError(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    BeginErrorContext("Vell_Get").AssignCode(-50);
    return -50;
}

// A playback of VELLARION_TEST_PLAY_MS milliseconds (10 seconds without it): the play state goes from 1
// to 2 (leaving the file VELLARION_TEST_STALL_MARKER names, when it names one), and the body plays until
// the state is cleared (recording -128, stopped by the user; also when it was cleared before the
// playback began) or its time has passed (recording 0).
int16_t Play(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    std::atomic_ref<uint8_t> state(SharedGlobals()->playState);
    KVSError& record = BeginErrorContext("Vell_PlaySound");
    int steps = kPlayLimitSteps;
    if (const char* ms = std::getenv("VELLARION_TEST_PLAY_MS"))
        steps = std::min(kPlayLimitSteps, std::atoi(ms) / 5);
    uint8_t forwarding = 1;
    if (!state.compare_exchange_strong(forwarding, 2)) {
        record.AssignCode(-128);
        return 0;
    }
    if (const char* marker = std::getenv("VELLARION_TEST_STALL_MARKER"))
        std::ofstream(marker) << "playing\n";
    for (int i = 0; i < steps; ++i) {
        if (state.load() == 0) {
            record.AssignCode(-128);
            return 0;
        }
        std::this_thread::sleep_for(kStep);
    }
    record.AssignCode(0);
    return 0;
}

// A body that does not return in time (the test ends the agent meanwhile): it marks the record with
// -1 first, under the name of a helper it runs, as Vell_Normalize runs Vell_Amplify's work.
int16_t Stall(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    BeginErrorContext("Vell_Amplify").AssignCode(-1);
    if (const char* marker = std::getenv("VELLARION_TEST_STALL_MARKER"))
        std::ofstream(marker) << "stalling\n";
    for (int i = 0; i < kStallLimitSteps; ++i)
        std::this_thread::sleep_for(kStep);
    return 0;
}

// A process that is not the agent calls the plug-in through the agent's channel: recorded as 0 under
// "Vell_MixSounds" when the plug-in refused it, -1 when it was served.
int16_t CallFromAnotherProcess(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    KVSError& record = BeginErrorContext("Vell_MixSounds");
    std::shared_ptr<agentlink::LinkChannel> channel = agentlink::GetRPCClientPort();
    if (!channel) {
        record.AssignCode(-2);
        return 0;
    }
    pid_t child = ::fork();
    if (child == 0) {
        agentlink::Message request;
        request.body.assign(24, 0);
        int32_t id = 14234;
        std::memcpy(request.body.data() + 20, &id, sizeof id);
        agentlink::Message reply;
        const Status called = channel->CallWithin(request, reply, 10000);
        ::_exit(called.ok() && reply.Id() == id + 100 ? 1 : 0);
    }
    int status = 0;
    bool refused =
        child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    record.AssignCode(refused ? 0 : -1);
    return 0;
}

// Reads parameter 0 through the host API and answers "agent:" and the text as the result.
int16_t Echo(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    std::string text = host::ConstDataVectRef(parms).AtAsText(0).ToUTF8();
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(host::Text("agent:" + text), locale, kNativeText);
    return 0;
}

// Runs out of memory half-way through a Normalize: the result text is begun, then the allocation fails.
int16_t RunOutOfMemory(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    BeginErrorContext("Vell_Normalize");
    SetResultText("half-built", kNativeEncoding);
    throw std::bad_alloc();
}

// Answers "dumpable:" and whether the agent's process may be dumped (and so traced by other processes of
// its user).
int16_t ReportDumpable(int16_t, const HostExprEnv*, const HostDataVect*, HostData* result) {
    host::Locale locale(kLocaleCurrent);
    host::DataRef(result).SetAsText(host::Text("dumpable:" + std::to_string(::prctl(PR_GET_DUMPABLE))),
                                    locale, kNativeText);
    return 0;
}

} // namespace

AgentBody FindAgentBody(uint16_t message) {
    switch (message) {
    case 14542:
        return &Echo;
    case 14547:
        return &RecordAnError;
    case 14550:
        return &Stall;
    case 14551:
        return &ReportDumpable;
    case 14554:
        return &CallFromAnotherProcess;
    case 14555:
        return &RunOutOfMemory;
    case 14556:
        return &Play;
    default:
        return nullptr;
    }
}

} // namespace vell::agent
