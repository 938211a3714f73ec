// The plug-in's host-call routines, called in this process as the agent calls them (this process is
// admitted in the agent's place).
#include "agentlink/messages/framing.h"
#include "base/error_codes.h"
#include "windows/agentlink/agent_link.h"
#include "windows/agentlink/rpc_guard.h"

#include <gtest/gtest.h>

#include <host_call.h>

#include <string>

namespace vell::winlink {
namespace {

// Connects the agent link and admits this process as the agent. It then binds to the local RPC
// endpoint named after this process, so each test calls the host-call routines as the agent would.
class HostCallRoutines : public testing::Test {
protected:
    void SetUp() override { Prepare(57); }
    // The binding is freed before the link is disconnected.
    void TearDown() override {
        if (binding_ != nullptr)
            RpcBindingFree(&binding_);
        DisconnectAgent();
    }

    // The API version given to the link host decides which registrations the routines offer. This
    // fixture uses 57, and the older-host fixture uses 55.
    void Prepare(int16_t apiVersion) {
        AgentLinkSettings settings;
        settings.module = GetModuleHandleW(nullptr);
        LinkHost host;
        host.apiVersion = apiVersion;
        ASSERT_EQ(ConnectAgent(settings, host).code(), 0);
        SetAdmittedCaller(GetCurrentProcessId());
        std::wstring protocol = L"ncalrpc";
        // For process 1234 the endpoint is "vellarion.1234".
        std::wstring endpoint = L"vellarion." + std::to_wstring(GetCurrentProcessId());
        RPC_WSTR text = nullptr;
        ASSERT_EQ(RpcStringBindingComposeW(nullptr, reinterpret_cast<RPC_WSTR>(protocol.data()), nullptr,
                                           reinterpret_cast<RPC_WSTR>(endpoint.data()), nullptr, &text),
                  RPC_S_OK);
        ASSERT_EQ(RpcBindingFromStringBindingW(text, &binding_), RPC_S_OK);
        RpcStringFreeW(&text);
    }

    // A text that the "agent" made, and so owns.
    RpcObjectHandle NewText() {
        // The agent created this text, so it may also delete it, unlike the colour from White.
        RpcObjectHandle text{};
        RpcExceptionRecord err{1, 0};
        // RunGuarded answers 0 when the call raised nothing, and otherwise the raised code, which
        // the tests compare with kLinkBadArguments or ERROR_ACCESS_DENIED.
        EXPECT_EQ(RunGuarded([&] { HostCall_Text_Constructor1(binding_, &text, &err); }), 0u);
        EXPECT_EQ(text.kind, RpcKindText);
        return text;
    }

    handle_t binding_ = nullptr;
};

TEST_F(HostCallRoutines, ExecuteSqlIsNotOfferedAndLeavesTheHostAlone) {
    // The record starts at 7 and 7, so the test can see the routine reset it to version 1, code 0
    // without calling the host.
    RpcObjectHandle any{12345, RpcKindExprEnv};
    RpcExceptionRecord err{7, 7};
    short answer = 0;
    ASSERT_EQ(
        RunGuarded([&] { answer = HostCall_ExprEnv_ExecuteSQL(binding_, &any, &any, &any, 9, 13, &err); }),
        0u);
    // 120 is the answer a routine gives when it is not offered, both here and for the older host.
    EXPECT_EQ(answer, 120);
    EXPECT_EQ(err.version, 1);
    EXPECT_EQ(err.code, 0);
}

TEST_F(HostCallRoutines, WhiteAnswersAColourHandleOnly) {
    RpcObjectHandle white{};
    ASSERT_EQ(RunGuarded([&] { HostCall_Color_White(binding_, &white); }), 0u);
    EXPECT_EQ(white.kind, RpcKindColor);
    EXPECT_NE(white.object, 0);
    // The agent did not make it: it may not delete it.
    RpcExceptionRecord err{1, 0};
    // The handle names a real colour, but the agent did not make it, so the delete is refused with
    // kLinkBadArguments.
    EXPECT_EQ(RunGuarded([&] { HostCall_Color_Delete(binding_, &white, &err); }),
              static_cast<uint32_t>(err::kLinkBadArguments));
}

TEST_F(HostCallRoutines, AHandleThatNamesNoObjectOfItsKindIsRefused) {
    const RpcObjectHandle text = NewText();
    struct Case {
        const char* what;
        RpcObjectHandle handle;
    };
    // The three cases are an unknown token, a local handle's address used as a token, and a valid
    // text token marked with the wrong kind.
    for (const Case& c : {Case{"unknown token", RpcObjectHandle{0x7777, RpcKindText}},
                          Case{"an address", RpcObjectHandle{reinterpret_cast<hyper>(&text), RpcKindText}},
                          Case{"another kind", RpcObjectHandle{text.object, RpcKindData}}}) {
        RpcExceptionRecord err{1, 0};
        EXPECT_EQ(RunGuarded([&] {
                      HostCall_Text_GetSize(binding_, const_cast<RpcObjectHandle*>(&c.handle), &err);
                  }),
                  static_cast<uint32_t>(err::kLinkBadArguments))
            << c.what;
    }
}

TEST_F(HostCallRoutines, ACallerThatIsNotTheAdmittedProcessIsRefused) {
    // A process id that differs from this one is refused. Admitting 0 refuses every caller.
    SetAdmittedCaller(GetCurrentProcessId() + 4);
    RpcObjectHandle text{};
    RpcExceptionRecord err{1, 0};
    EXPECT_EQ(RunGuarded([&] { HostCall_Text_Constructor1(binding_, &text, &err); }),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
    SetAdmittedCaller(0);
    EXPECT_EQ(RunGuarded([&] { HostCall_Text_Constructor1(binding_, &text, &err); }),
              static_cast<uint32_t>(ERROR_ACCESS_DENIED));
}

TEST_F(HostCallRoutines, UnicodeTextsTravelWithTheirLengthAndComeBackEmptyForSizeZero) {
    RpcObjectHandle text = NewText();
    RpcExceptionRecord err{1, 0};
    const unsigned short letters[] = {'a', 'b', 'c'}; // no terminator
    // The length 3 is passed explicitly, so the missing terminator does not matter.
    ASSERT_EQ(RunGuarded([&] { HostCall_Text_AssignUnicodeWithLength(binding_, &text, letters, 3, &err); }),
              0u);
    ULONG size = 0;
    ASSERT_EQ(RunGuarded([&] { size = HostCall_Text_GetSize(binding_, &text, &err); }), 0u);
    EXPECT_EQ(size, 3u);
    unsigned short back[3] = {};
    ASSERT_EQ(RunGuarded([&] { HostCall_Text_GetUnicode(binding_, &text, back, 0, 3, &err); }), 0u);
    EXPECT_EQ(std::u16string(back, back + 3), u"abc");
    // The buffer is preset to 0xFFFF. A read of zero characters must succeed and leave no error
    // code.
    unsigned short none[1] = {0xFFFF};
    ASSERT_EQ(RunGuarded([&] { HostCall_Text_GetUnicode(binding_, &text, none, 0, 0, &err); }), 0u);
    EXPECT_EQ(err.code, 0);
    // Wide texts cross as UTF-16 and reach the host as 32-bit characters, beyond the first plane too.
    const wchar_t wide[] = L"x\U0001F600";
    ASSERT_EQ(RunGuarded([&] { HostCall_Text_AssignWide(binding_, &text, wide, &err); }), 0u);
    ASSERT_EQ(RunGuarded([&] { size = HostCall_Text_GetSize(binding_, &text, &err); }), 0u);
    EXPECT_EQ(size, 3u); // x and the surrogate pair, in UTF-16 units
    ASSERT_EQ(RunGuarded([&] { HostCall_Text_Delete(binding_, &text, &err); }), 0u);
    // Its token is withdrawn with it.
    EXPECT_EQ(RunGuarded([&] { HostCall_Text_GetSize(binding_, &text, &err); }),
              static_cast<uint32_t>(err::kLinkBadArguments));
}

class HostCallRoutinesOfAnOlderHost : public HostCallRoutines {
protected:
    // Connects as a host of API version 55, so registrations added after that version are not
    // offered.
    void SetUp() override { Prepare(55); }
};

TEST_F(HostCallRoutinesOfAnOlderHost, RegistrationsTheHostLacksAreNotOffered) {
    RpcObjectHandle any{0, RpcKindText};
    RpcExceptionRecord err{7, 7};
    short answer = 0;
    ASSERT_EQ(RunGuarded([&] {
                  answer = HostCall_ExprEnv_RegisterExternalFunctionEx(binding_, &any, 1, &any, &any, &any, 0,
                                                                       1, 0, 0, &err);
              }),
              0u);
    EXPECT_EQ(answer, 120);
    EXPECT_EQ(err.version, 1);
    EXPECT_EQ(err.code, 0);
    // Unregistering a script step is also not offered to this host and gets the same answer, 120.
    ASSERT_EQ(RunGuarded([&] { answer = HostCall_ExprEnv_UnRegisterScriptStep(binding_, &any, 1, &err); }),
              0u);
    EXPECT_EQ(answer, 120);
}

} // namespace
} // namespace vell::winlink
