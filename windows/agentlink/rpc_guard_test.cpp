/*
 * Tests the structured-exception guard against a binding to an ncalrpc endpoint that nobody
 * serves, where widl's stub raises the runtime's status and the plug-in's raw calls return it.
 * Further tests cover a call that returns normally, raised codes whose low half reads as zero or
 * negative, and the size cap in MIDL_user_allocate.
 */
#include "windows/agentlink/agent_call_client.h"
#include "windows/agentlink/rpc_guard.h"

#include <gtest/gtest.h>

#include <agent_call.h>

#include <windows.h>

#include <string>

namespace vell::winlink {
namespace {

// A client binding over the local transport to an endpoint that nobody serves.
class UnservedBinding {
public:
    UnservedBinding() {
        // The process id in the endpoint keeps test processes that run at the same time from
        // sharing a name.
        std::wstring endpoint = L"drossel.unserved." + std::to_wstring(GetCurrentProcessId());
        RPC_WSTR text = nullptr;
        EXPECT_EQ(
            RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(const_cast<wchar_t*>(L"ncalrpc")),
                                     nullptr, reinterpret_cast<RPC_WSTR>(endpoint.data()), nullptr, &text),
            RPC_S_OK);
        EXPECT_EQ(RpcBindingFromStringBindingW(text, &binding_), RPC_S_OK);
        RpcStringFreeW(&text);
    }
    ~UnservedBinding() { RpcBindingFree(&binding_); }
    handle_t Get() const { return binding_; }

private:
    handle_t binding_ = nullptr;
};

TEST(RpcGuard, ACallThatFindsNoServerAnswersTheRuntimesStatus) {
    UnservedBinding binding;
    // The handles' numbers are arbitrary: the call fails before any server could read them.
    RpcObjectHandle environment{1, RpcKindExprEnv}, parameters{2, RpcKindDataVect}, result{3, RpcKindData};
    short answer = 7;
    // widl's stub raises the status: the guard answers it.
    const uint32_t status = RunGuarded(
        [&] { answer = AgentCall_GetImageInfo(binding.Get(), 54, &environment, &parameters, &result); });
    EXPECT_EQ(status, static_cast<uint32_t>(RPC_S_SERVER_UNAVAILABLE));
    // Still 7: the exception left the stub before the assignment could run.
    EXPECT_EQ(answer, 7);
    // The plug-in's raw calls answer it themselves.
    int16_t errcode = 7;
    EXPECT_EQ(CallAgentProcedure(binding.Get(), 1, 54, environment, parameters, result, errcode),
              static_cast<uint32_t>(RPC_S_SERVER_UNAVAILABLE));
    // The raw call leaves errcode untouched when the runtime fails.
    EXPECT_EQ(errcode, 7);
    EXPECT_EQ(CallAgentQuit(binding.Get()), static_cast<uint32_t>(RPC_S_SERVER_UNAVAILABLE));
}

TEST(RpcGuard, ACallThatReturnsAnswersZero) {
    int calls = 0;
    EXPECT_EQ(RunGuarded([&] { ++calls; }), 0u);
    EXPECT_EQ(calls, 1);
}

TEST(RpcGuard, AnyRaisedCodeComesBackWhole) {
    // Codes whose low 16 bits read as 0 or as a negative number come back unchanged.
    for (DWORD code : {0x00010000ul, 0xC0000005ul, 0x8001011Ful, 1722ul}) {
        EXPECT_EQ(RunGuarded([&] { RaiseException(code, 0, 0, nullptr); }), code) << code;
    }
}

TEST(MidlMemory, RefusesABlockBeyondTheLinksLimit) {
    void* small = MIDL_user_allocate(16);
    EXPECT_NE(small, nullptr);
    MIDL_user_free(small);
    // 4 GiB - 1, the largest size a peer's 32-bit count can ask for, is refused.
    EXPECT_EQ(MIDL_user_allocate(size_t{0xFFFFFFFF}), nullptr);
    // One byte over 1 GiB is already refused.
    EXPECT_EQ(MIDL_user_allocate((size_t{1} << 30) + 1), nullptr);
}

} // namespace
} // namespace vell::winlink
