// The host side of the entry point, driving the test plug-in (host/vellhost/testplugin) in-process.
#include "hostapi/session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "hostapi/host_errors.h"
#include "testing/calc_test_support.h"

namespace hostapi {
namespace {

using namespace testing_support;

// The registry is global, so it is reset before and after each test to keep counts and call
// records per test.
class HostSessionTest : public testing::Test {
protected:
    void SetUp() override { Registry::Instance().Reset(); }
    void TearDown() override { Registry::Instance().Reset(); }

    std::string Text(const std::string& calculation) {
        Evaluation e = session->Evaluate(calculation);
        EXPECT_TRUE(e.ok()) << calculation << ": " << e.message;
        return e.ok() ? TextOf(e.value.get()) : "<failed>";
    }

    // The session is held in an optional, so a test can destroy it early with reset().
    std::optional<HostSession> session{std::in_place, VELLHOST_TEST_BUNDLE};
};

TEST_F(HostSessionTest, AFolderWithoutPlugInIsNotLoaded) {
    try {
        HostSession missing("/nonexistent/Vellarion.bundle");
        FAIL();
    } catch (const std::runtime_error& e) {
        // The library's path: <folder>/Vellarion.so, <folder>\Vellarion.dll.
        const std::string message = e.what();
        EXPECT_NE(message.find("cannot load the plug-in"), std::string::npos) << message;
        EXPECT_NE(message.find("nonexistent"), std::string::npos) << message;
        EXPECT_NE(message.find("Vellarion.bundle"), std::string::npos) << message;
        // 16 is the length of "Vellarion.bundle", so the search looks for the library's own file
        // name after the folder name.
        EXPECT_NE(message.find("Vellarion.", message.find("Vellarion.bundle") + 16), std::string::npos)
            << message;
    }
}

TEST_F(HostSessionTest, InitPassesTheVersionsAndTheBundleFolder) {
    // Init with no arguments returns 57. Test_Info reports the API level, the version text and the
    // bundle folder that the plug-in received.
    EXPECT_EQ(session->Init(), 57);
    std::string bundle = std::filesystem::absolute(VELLHOST_TEST_BUNDLE).lexically_normal().string();
    EXPECT_EQ(session->BundleFolder(), bundle);
    EXPECT_EQ(Text("Test_Info"), "api=57 version=Pro 16.0.1 bundle=" + bundle);
    session->Shutdown();

    // With no version text the plug-in reports "(none)", while an empty text is reported as empty.
    EXPECT_EQ(session->Init(56, std::nullopt), 57);
    EXPECT_EQ(Text("Test_Info"), "api=56 version=(none) bundle=" + bundle);
    session->Shutdown();
    EXPECT_EQ(session->Init(57, u""), 57);
    EXPECT_EQ(Text("Test_Info"), "api=57 version= bundle=" + bundle);
}

TEST_F(HostSessionTest, RegistrationsAreRecordedAndShutdownLeavesNoneBehind) {
    // Init registers 9 functions and 1 step, 10 registrations in all. Shutdown unregisters each of
    // them, so the call record holds 20 entries, with the step last in each half.
    session->Init();
    EXPECT_EQ(Registry::Instance().Functions().size(), 9u);
    ASSERT_EQ(Registry::Instance().Steps().size(), 1u);
    EXPECT_EQ(Registry::Instance().Steps()[0].flags, 110u);
    session->Shutdown();
    EXPECT_TRUE(Registry::Instance().Functions().empty());
    EXPECT_TRUE(Registry::Instance().Steps().empty());
    auto calls = Registry::Instance().Calls();
    ASSERT_EQ(calls.size(), 20u);
    EXPECT_EQ(calls[0].name, "Test_Info");
    EXPECT_EQ(vell::FourCC(calls[0].pluginId).Text(), "Tst1");
    EXPECT_EQ(calls[9].kind, RegistrationKind::Step);
    EXPECT_EQ(calls[19].kind, RegistrationKind::UnregisterStep);
    for (const RegistrationCall& call : calls)
        EXPECT_EQ(call.answer, 0) << call.name << " " << call.id;
}

TEST_F(HostSessionTest, ARefusedInitRegistersNothingAndItsFunctionsAreUnknown) {
    // An API level of 49 is refused with -1. Nothing is registered, so Test_Info is unknown.
    EXPECT_EQ(session->Init(49), -1);
    EXPECT_TRUE(Registry::Instance().Calls().empty());
    EXPECT_EQ(session->Evaluate("Test_Info").code, kCalcUnknownFunction);
}

TEST_F(HostSessionTest, RefusedRegistrationsAreAnsweredAndRecorded) {
    Registry::Instance().RefuseFunction(2);
    Registry::Instance().RefuseStep(600);
    session->Init();
    EXPECT_EQ(session->Evaluate("Test_Join ( 1 )").code, kCalcUnknownFunction);
    EXPECT_EQ(session->Evaluate("Perform ( \"Test Step\" ; $r )").code, kCalcUnknownStep);
    auto calls = Registry::Instance().Calls();
    // The second registration (a function) and the tenth (the step) are answered as refused.
    // Unregistering the refused step is answered as unknown.
    EXPECT_EQ(calls[1].answer, kRegistrationRefused);
    EXPECT_EQ(calls[9].answer, kRegistrationRefused);
    session->Shutdown();
    EXPECT_EQ(Registry::Instance().Calls().back().answer, kRegistrationUnknown); // the step never registered
}

TEST_F(HostSessionTest, GetStringShowsWhatThePlugInWrote) {
    // "Test" plus its terminator fills exactly 5 units.
    GetStringAnswer name = session->GetString(128, 5);
    EXPECT_EQ(name.Text(), u"Test");
    EXPECT_FALSE(name.WroteBeyondSize());
    EXPECT_EQ(name.buffer.size(), 5u + GetStringAnswer::kGuardUnits);
    EXPECT_EQ(session->GetString(128, 64).Text(), u"Test Plug-in");
    EXPECT_TRUE(session->GetString(130, 12).Untouched());

    // Asking for only 4 units still gets 11, which shows up in the guard units.
    GetStringAnswer overrun = session->GetString(131, 4); // the test plug-in writes 11 units regardless
    EXPECT_TRUE(overrun.WroteBeyondSize());
    EXPECT_EQ(overrun.Text(), u"TstOptions");
    EXPECT_FALSE(session->GetString(131, 11).WroteBeyondSize());
}

TEST_F(HostSessionTest, OtherRequestsLeaveTheResultAlone) {
    // These requests must leave the result as given: the request with result 1234 answers 1234,
    // and request 9 answers 0.
    session->Idle(0);
    session->Idle(3);
    session->DoAppPreferences();
    EXPECT_EQ(session->SendRequest(2, 0, 0, 0, 1234), 1234);
    EXPECT_EQ(session->SendRequest(9), 0);
}

TEST_F(HostSessionTest, TheCurrentEnvironmentEvaluatesInTheSession) {
    session->Init();
    // Zoom 150 and layout mode true are read back through Get inside Test_Evaluate. "150" & "1" &
    // "|x" gives "1501|x".
    session->Context().settings.zoom = 150;
    session->Context().settings.layoutMode = true;
    ASSERT_TRUE(session->Evaluate("Perform ( \"Test Step\" ; $v ; \"x\" )").ok());
    EXPECT_EQ(Text("$v"), "|x");
    EXPECT_EQ(Text("Test_Evaluate ( \"Get ( WindowZoomLevel ) & Get ( LayoutViewState ) & $v\" )"), "1501|x");
    EXPECT_EQ(session->Evaluate("Test_Evaluate ( \"Get ( Nothing )\" )").code, kCalcUnknownGet);
}

TEST_F(HostSessionTest, ScriptStartsAreRecorded) {
    session->Init();
    // A missing script parameter is recorded as an empty string.
    EXPECT_EQ(Text("Test_StartScript ( \"Sales\" ; \"Report\" ; \"p1\" )"), "started 0");
    EXPECT_EQ(Text("Test_StartScript ( \"Sales\" ; \"Other\" )"), "started 0");
    auto requests = session->ScriptRequests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].fileName, "Sales");
    EXPECT_EQ(requests[0].scriptName, "Report");
    EXPECT_EQ(requests[0].parameter, "p1");
    EXPECT_EQ(requests[1].parameter, "");
}

TEST_F(HostSessionTest, HandlersCanBeCalledPastTheirCountCheck) {
    session->Init();
    // Evaluating the calculation checks the parameter count, while CallFunction goes to the
    // handler directly with any number of values. A calculation with a syntax error returns that
    // error, and the function is not called.
    EXPECT_EQ(session->Evaluate("Test_Join ( 1 ; 2 ; 3 ; 4 )").code, kCalcParameterCount);
    Evaluation direct = session->CallFunction("Test_Join", std::vector<std::string>{"1", "2", "3", "\"4\""});
    ASSERT_TRUE(direct.ok()) << direct.message;
    EXPECT_EQ(TextOf(direct.value.get()), "1|2|3|4");
    Evaluation none = session->CallFunction("Test_Join", std::vector<DataValue>{});
    ASSERT_TRUE(none.ok()) << none.message;
    EXPECT_EQ(TextOf(none.value.get()), "");
    EXPECT_EQ(session->CallFunction("Test_Join", std::vector<std::string>{"1 +"}).code, kCalcSyntax);
}

TEST_F(HostSessionTest, UnloadingSendsShutdownAndForgetsWhatThePlugInLeft) {
    session->Init();
    // A copy of a plug-in handler is registered under id 99 outside the plug-in's own
    // registrations. Destroying the session must remove it, because its handler lies in the
    // module; the last call recorded shows that Shutdown was sent first.
    RegisteredFunction leftover = *Registry::Instance().FindFunction("Test_Info");
    leftover.id = 99;
    leftover.name = "Leftover";
    ASSERT_EQ(Registry::Instance().RegisterFunction(RegistrationKind::Function, leftover), 0);
    session.reset();
    EXPECT_TRUE(Registry::Instance().Functions().empty());
    EXPECT_TRUE(Registry::Instance().Steps().empty());
    EXPECT_EQ(Registry::Instance().Calls().back().kind,
              RegistrationKind::UnregisterStep); // Shutdown was sent
}

} // namespace
} // namespace hostapi
