// The ExprEnv operations as a plug-in calls them.
#include <gtest/gtest.h>

#include "hostapi/host_errors.h"
#include "testing/calc_test_support.h"

namespace hostapi {
namespace {

using namespace testing_support;

// The registry is a single instance shared by the whole process, so it is reset both before and
// after each test; otherwise registrations and recorded calls would leak between tests.
class ExprEnvTest : public testing::Test {
protected:
    void SetUp() override { Registry::Instance().Reset(); }
    void TearDown() override { Registry::Instance().Reset(); }

    // The plug-in id used by every registration here; calls[0] must read it back as "KV70".
    host::QuadChar plugin{"KV70"};
};

// Registers one plain function, one function with a description and one step, then checks the
// recorded calls in order, and checks that each unregistration succeeds exactly once.
TEST_F(ExprEnvTest, RegistrationsReachTheRegistryAndTheRecording) {
    host::Text name("Vell_ExportField");
    host::Text prototype("Vell_ExportField ( container ; path ; replace )");
    host::Text description("exports");
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(plugin.get(), 51, name.get(), prototype.get(), 3, 3, 0xFF00,
                                                  JoinHandler, Err()),
              0);
    host::Text name2("Vell_Version");
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunctionEx(plugin.get(), 1, name2.get(), name2.get(),
                                                    description.get(), 1, 1, 0xFF01, JoinHandler, Err()),
              0);
    host::Text stepName(u"Copy Item \u00E9");
    host::Text definition("<PluginStep>\n</PluginStep>");
    EXPECT_EQ(FM_ExprEnv_RegisterScriptStep(plugin.get(), 566, stepName.get(), definition.get(), nullptr, 110,
                                            JoinHandler, Err()),
              0);

    // Calls() records every registration attempt in order, apart from what stays registered; the
    // next test expects refused attempts in it too.
    auto calls = Registry::Instance().Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].kind, RegistrationKind::Function);
    EXPECT_EQ(vell::FourCC(calls[0].pluginId).Text(), "KV70");
    EXPECT_EQ(calls[0].id, 51);
    EXPECT_EQ(calls[0].name, "Vell_ExportField");
    EXPECT_EQ(calls[0].prototype, "Vell_ExportField ( container ; path ; replace )");
    EXPECT_FALSE(calls[0].description);
    EXPECT_EQ(calls[0].minArgs, 3);
    EXPECT_EQ(calls[0].flags, 0xFF00u);
    EXPECT_EQ(calls[1].kind, RegistrationKind::FunctionWithDescription);
    EXPECT_EQ(calls[1].description, "exports");
    EXPECT_EQ(calls[2].kind, RegistrationKind::Step);
    // The step name was given as UTF-16 with U+00E9 and must come back as its two UTF-8 bytes.
    EXPECT_EQ(calls[2].name, "Copy Item \xC3\xA9");
    EXPECT_EQ(calls[2].definition, "<PluginStep>\n</PluginStep>");
    EXPECT_FALSE(calls[2].description);
    // The lookup uses a lowercase name and still finds "Copy Item é", so the registry's step
    // lookup does not depend on case.
    ASSERT_TRUE(Registry::Instance().FindStep("copy item \xC3\xA9"));

    EXPECT_EQ(FM_ExprEnv_UnRegisterScriptStep(plugin.get(), 566, Err()), 0);
    EXPECT_EQ(FM_ExprEnv_UnRegisterExternalFunction(plugin.get(), 51, Err()), 0);
    EXPECT_EQ(FM_ExprEnv_UnRegisterExternalFunction(plugin.get(), 51, Err()), kRegistrationUnknown);
    EXPECT_EQ(FM_ExprEnv_UnRegisterScriptStep(plugin.get(), 566, Err()), kRegistrationUnknown);
    // After the unregistrations only the function with id 1 remains.
    EXPECT_EQ(Registry::Instance().Functions().size(), 1u);
}

// Refusals set up in the registry answer kRegistrationRefused; an empty or null name, a null
// plug-in id and a null handler each answer kRegistrationInvalid.
TEST_F(ExprEnvTest, RefusedAndMalformedRegistrationsAnswerErrors) {
    host::Text name("Vell_CopyItem");
    host::Text empty("");
    Registry::Instance().RefuseFunction(66);
    Registry::Instance().RefuseStep(566);
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(plugin.get(), 66, name.get(), name.get(), 3, 3, 0xFF00,
                                                  JoinHandler, Err()),
              kRegistrationRefused);
    EXPECT_EQ(FM_ExprEnv_RegisterScriptStep(plugin.get(), 566, name.get(), name.get(), nullptr, 110,
                                            JoinHandler, Err()),
              kRegistrationRefused);
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(plugin.get(), 67, empty.get(), name.get(), 0, 0, 0xFF00,
                                                  JoinHandler, Err()),
              kRegistrationInvalid);
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(plugin.get(), 67, nullptr, nullptr, 0, 0, 0xFF00,
                                                  JoinHandler, Err()),
              kRegistrationInvalid);
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(nullptr, 67, name.get(), name.get(), 0, 0, 0xFF00,
                                                  JoinHandler, Err()),
              kRegistrationInvalid);
    EXPECT_EQ(FM_ExprEnv_RegisterExternalFunction(plugin.get(), 67, name.get(), name.get(), 0, 0, 0xFF00,
                                                  nullptr, Err()),
              kRegistrationInvalid);
    EXPECT_TRUE(Registry::Instance().Functions().empty());
    // None of the six attempts stays registered, yet every one of them is recorded.
    EXPECT_EQ(Registry::Instance().Calls().size(), 6u);
}

// A successful evaluation replaces the result, value and native type both; a failed one keeps the
// previous value.
TEST_F(ExprEnvTest, EvaluateSetsTheResultOrLeavesItAlone) {
    CalcContext context;
    Env env = MakeEnv(&context);
    host::Data data;
    HostData* result = data.get();
    // "&" binds looser than "+" here: 1 + 1 gives 2 first, and "a" & 2 then gives "a2", a text
    // value.
    host::Text good("\"a\" & 1 + 1");
    EXPECT_EQ(FM_ExprEnv_Evaluate(env.get(), good.get(), result, Err()), 0);
    EXPECT_EQ(TextOf(result), "a2");
    EXPECT_EQ(data.GetNativeType(), kNativeText);

    host::Text bad("Get ( Nothing )");
    EXPECT_EQ(FM_ExprEnv_Evaluate(env.get(), bad.get(), result, Err()), kCalcUnknownGet);
    EXPECT_EQ(TextOf(result), "a2");

    // A later success with a number changes the native type to number and gives the value 100.
    host::Text number("Get ( WindowZoomLevel )");
    EXPECT_EQ(FM_ExprEnv_Evaluate(env.get(), number.get(), result, Err()), 0);
    EXPECT_EQ(data.GetNativeType(), kNativeNumber);
    EXPECT_EQ(data.GetAsNumber().AsLong(), 100);

    // A local record rather than Err(), so its code can be checked after the call.
    HostExceptionRecord err{kHostErrorVersion, kHostErrorNone};
    EXPECT_EQ(FM_ExprEnv_Evaluate(env.get(), nullptr, result, &err), kCalcNoEnvironment);
    EXPECT_EQ(err.code, kHostErrorNone);
}

TEST_F(ExprEnvTest, SqlIsNotOffered) {
    // No context is needed, since both SQL calls answer before using the environment.
    Env env = MakeEnv(nullptr);
    host::Text query("SELECT 1");
    host::Data result;
    EXPECT_EQ(FM_ExprEnv_ExecuteFileSQL(env.get(), query.get(), nullptr, nullptr, result.get(), Err()),
              kCalcNotSupported);
    EXPECT_EQ(FM_ExprEnv_ExecuteFileSQLTextResult(env.get(), query.get(), nullptr, nullptr, result.get(), ',',
                                                  '\r', Err()),
              kCalcNotSupported);
}

// Two contexts give two different nonzero session ids; FileID equals SessionID, and an environment
// without a context gives 0.
TEST_F(ExprEnvTest, SessionAndFileIdsFollowTheContext) {
    CalcContext first, second;
    Env a = MakeEnv(&first);
    Env b = MakeEnv(&second);
    Env none = MakeEnv(nullptr);
    EXPECT_NE(FM_ExprEnv_SessionID(a.get(), Err()), 0u);
    EXPECT_NE(FM_ExprEnv_SessionID(a.get(), Err()), FM_ExprEnv_SessionID(b.get(), Err()));
    EXPECT_EQ(FM_ExprEnv_FileID(a.get(), Err()), FM_ExprEnv_SessionID(a.get(), Err()));
    EXPECT_EQ(FM_ExprEnv_SessionID(none.get(), Err()), 0u);
    EXPECT_EQ(ContextOf(a.get()), &first);
}

} // namespace
} // namespace hostapi
