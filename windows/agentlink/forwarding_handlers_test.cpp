// The forwarding handlers under Wine: a registered function's handler reaches the test agent through its
// message's procedure and the agent's answer reaches the caller; the link's failures stand in the
// last-error record while the host is answered 0.
#include "windows/agentlink/forwarding_handlers.h"

#include "agentlink/messages/agentcall_messages.h"
#include "base/error_codes.h"
#include "core/shared/error_record.h"
#include "hostapi/fm_api.h"
#include "windows/agentlink/forwarded_call_test_support.h"
#include "windows/agentlink/playback_wait.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace vell::winlink {
namespace {

// The last-error record's code, after a code that no forward records.
void MarkRecord() {
    GetLastErrorRecord()->AssignCode(-1);
}

// A call with the parameters (sound, in background).
class PlayCall : public Call {
public:
    PlayCall(const char* how, bool inBackground) : Call(how) {
        HostExceptionRecord err{1, 0};
        HostFixPt* number = FM_FixPt_Constructor1(inBackground ? 1 : 0, 16, &err);
        HostData* flag = FM_Data_Constructor1(&err);
        FM_Data_SetAsNumber(flag, number, kNativeNumber, &err);
        FM_DataVect_PushBack(const_cast<HostDataVect*>(Parms()), flag, &err);
        FM_Data_Delete(flag, &err);
        FM_FixPt_Delete(number, &err);
    }
    int16_t Play() { return PlaySoundHandler(kFunctionId, Env(), Parms(), ResultData()); }
};

class ForwardingHandlersTest : public testing::Test {
protected:
    void Connect(HMODULE module) {
        AgentLinkSettings settings;
        settings.module = module;
        settings.startLimit = std::chrono::milliseconds(60000);
        ASSERT_EQ(ConnectAgent(settings, LinkHost{}).code(), 0);
    }
    void TearDown() override { DisconnectAgent(); }
};

TEST_F(ForwardingHandlersTest, AForwardedFunctionReachesTheAgentAndItsAnswerReachesTheCaller) {
    Connect(GetModuleHandleW(nullptr));
    // The record that the handlers keep is the shared page's.
    EXPECT_EQ(GetLastErrorRecord(), &reinterpret_cast<VELLARIONGLOBALS*>(SharedGlobalsPage())->lastError);
    MarkRecord();
    Call call("through the handler");
    EXPECT_EQ(ForwardingHandler<agentlink::kAgentCall_GetImageInfo>(Call::kFunctionId, call.Env(),
                                                                    call.Parms(), call.ResultData()),
              0);
    const std::string answer = call.Result();
    ASSERT_NE(answer.find(':'), std::string::npos) << answer;
    EXPECT_EQ(answer.substr(answer.find(':') + 1), "through the handler");
    EXPECT_EQ(std::stoul(answer.substr(0, answer.find(':'))), AgentProcessId());
    EXPECT_EQ(GetLastErrorCode(), 0) << "the record was not begun afresh";

    // A function whose body the agent is built without: its failure, recorded by the agent, reaches the
    // plug-in's record.
    Call pending("x");
    EXPECT_EQ(ForwardingHandler<agentlink::kAgentCall_ConvertImage>(Call::kFunctionId, pending.Env(),
                                                                    pending.Parms(), pending.ResultData()),
              0);
    EXPECT_EQ(GetLastErrorCode(), err::kNotImplemented);
    const std::string text = FormatLastError();
    EXPECT_EQ(text.rfind("$-4:", 0), 0u) << text;
    EXPECT_NE(text.find("Feature is not implemented yet."), std::string::npos) << text;

    // Vell_PlaySound in the background: forwarded at once, the play state only during the forward.
    PlayCall background("ends", true);
    EXPECT_EQ(background.Play(), 0);
    EXPECT_EQ(background.Result(), "ended");
    EXPECT_EQ(SharedGlobalsPage()[kPlayStateOffset], 0);
    // Not in the background: through the wait, which the playback's own end ends.
    MarkRecord();
    PlayCall waited("ends", false);
    EXPECT_EQ(waited.Play(), 0);
    EXPECT_EQ(waited.Result(), "ended");
    EXPECT_EQ(GetLastErrorCode(), 0);
}

TEST_F(ForwardingHandlersTest, ALinkFailureAnswersZeroAndStandsInTheRecord) {
    Connect(GetModuleHandleW(L"kernel32.dll")); // no agent program to start
    Call call("x");
    EXPECT_EQ(ForwardingHandler<agentlink::kAgentCall_Amplify>(Call::kFunctionId, call.Env(), call.Parms(),
                                                               call.ResultData()),
              0);
    EXPECT_EQ(GetLastErrorCode(), err::kProcessNotRunning);
    MarkRecord();
    PlayCall play("ends", false); // through the wait
    EXPECT_EQ(play.Play(), 0);
    EXPECT_EQ(GetLastErrorCode(), err::kProcessNotRunning);
}

} // namespace
} // namespace vell::winlink
