// Serving forwarded calls in the agent, through the agent's demux and the plug-in's client operation.
#include "agent/agent_application.h"
#include "agent/agent_calls.h"
#include "agentlink/messages/agentcall_messages.h"
#include "base/error_codes.h"
#include "testing/loopback_channel.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace vell::agent {
namespace {

int gBodyRuns = 0;

int16_t CountingBody(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    ++gBodyRuns;
    return 0;
}

} // namespace

AgentBody FindAgentBody(uint16_t message) {
    return message == agentlink::kAgentCall_CreateSound ? &CountingBody : nullptr;
}

namespace {

TEST(ServingForwardedCalls, AnEndingAgentAnswersNoCallAsDoneWhoseBodyDidNotRun) {
    // Ending the agent ends this process within seconds: the case runs in a process of its own.
    EXPECT_EXIT(
        {
            agent::TerminateAgentApplication();
            testing::LoopbackChannel channel(&agent::ServeAgentCalls);
            int16_t errcode = 0x77;
            int32_t status = agentlink::AgentCall_CreateSound(channel, errcode, 3, {}, {}, {});
            std::fprintf(stderr, "status %d, errcode %d, body runs %d\n", status, errcode, gBodyRuns);
            std::_Exit(status == err::kLinkServerDied && errcode == 0x77 && gBodyRuns == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace vell::agent
