/*
 * Exercises the Registry singleton through its public calls: registering and finding functions and
 * steps, the duplicate, invalid, refused and unknown answers, the order and content of the call
 * log, removing entries by handler, and RegisteredFunction's argument-count check. The fixture
 * resets the shared instance around each test, since its state would otherwise carry from one test
 * into the next. Two plug-in ids and two handlers with different addresses let a test tell which
 * registration won.
 */
#include "hostapi/registry.h"

#include <gtest/gtest.h>

#include "hostapi/host_errors.h"

namespace hostapi {
namespace {

constexpr vell::FourCC kPlugin = vell::FourCC("KV70");
constexpr vell::FourCC kOther = vell::FourCC("XY12");

int16_t HandlerA(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    return 0;
}
int16_t HandlerB(int16_t, const HostExprEnv*, const HostDataVect*, HostData*) {
    return 1;
}

// Fills every field with fixed values so that the log test can check each one is copied into the
// record; the handler and plug-in default to HandlerA and kPlugin.
RegisteredFunction Function(int16_t id, std::string name, ExternalFunctionHandler handler = HandlerA,
                            vell::FourCC plugin = kPlugin) {
    RegisteredFunction f;
    f.pluginId = plugin;
    f.id = id;
    f.name = std::move(name);
    f.prototype = "proto";
    f.minArgs = 1;
    f.maxArgs = 2;
    f.flags = 0xFF00;
    f.handler = handler;
    return f;
}

// Steps share the plug-in and HandlerA, so RemoveHandlers on HandlerA removes them too.
RegisteredStep Step(int16_t id, std::string name) {
    RegisteredStep s;
    s.pluginId = kPlugin;
    s.id = id;
    s.name = std::move(name);
    s.definition = "<PluginStep>";
    s.flags = 110;
    s.handler = HandlerA;
    return s;
}

class RegistryTest : public testing::Test {
protected:
    void SetUp() override { registry.Reset(); }
    void TearDown() override { registry.Reset(); }
    Registry& registry = Registry::Instance();
};

// Checks the packed value and that Text gives the four characters back.
TEST_F(RegistryTest, FourCharCodesReadInOrder) {
    EXPECT_EQ(kPlugin.value(), 0x4B563730u);
    EXPECT_EQ(kPlugin.Text(), "KV70");
}

// Names match ignoring case but must be whole: a name one letter short is not found.
TEST_F(RegistryTest, RegistersAndFindsFunctionsByNameIgnoringCase) {
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(51, "Vell_ExportField")),
              kHostOK);
    auto found = registry.FindFunction("vell_EXPORTfield");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, 51);
    EXPECT_EQ(found->handler, &HandlerA);
    EXPECT_FALSE(registry.FindFunction("Vell_ExportFiel"));
}

// The second registration of id 51 is refused and the first handler stays; the same id from kOther
// is admitted, and steps follow the same rule.
TEST_F(RegistryTest, SameIdTwiceIsRefusedButOtherPluginsMayUseIt) {
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(51, "A")), kHostOK);
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(51, "B", HandlerB)),
              kRegistrationDuplicate);
    EXPECT_EQ(registry.FindFunction("A")->handler, &HandlerA);
    EXPECT_FALSE(registry.FindFunction("B"));
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(51, "C", HandlerA, kOther)),
              kHostOK);
    EXPECT_EQ(registry.RegisterStep(Step(566, "Copy Item")), kHostOK);
    EXPECT_EQ(registry.RegisterStep(Step(566, "Copy Item")), kRegistrationDuplicate);
}

// An empty name, a null handler and an empty plug-in id each answer kRegistrationInvalid, and each
// call is still logged, giving three records.
TEST_F(RegistryTest, InvalidRegistrationsAreRefused) {
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(1, "")), kRegistrationInvalid);
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(1, "A", nullptr)),
              kRegistrationInvalid);
    EXPECT_EQ(
        registry.RegisterFunction(RegistrationKind::Function, Function(1, "A", HandlerA, vell::FourCC())),
        kRegistrationInvalid);
    EXPECT_TRUE(registry.Functions().empty());
    EXPECT_EQ(registry.Calls().size(), 3u);
}

// Function 66 and step 568 are refused while step 566 and function 68 are admitted, showing that
// the two sets are separate; after ClearRefusals, 66 is admitted.
TEST_F(RegistryTest, RefusedIdsAreRefusedSeparatelyForFunctionsAndSteps) {
    registry.RefuseFunction(66);
    registry.RefuseStep(568);
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(66, "Vell_CopyItem")),
              kRegistrationRefused);
    EXPECT_EQ(registry.RegisterStep(Step(566, "Copy Item")), kHostOK);
    EXPECT_EQ(registry.RegisterStep(Step(568, "Delete Item")), kRegistrationRefused);
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(68, "Vell_DeleteItem")),
              kHostOK);
    EXPECT_FALSE(registry.FindFunction("Vell_CopyItem"));
    EXPECT_FALSE(registry.FindStep("Delete Item"));
    registry.ClearRefusals();
    EXPECT_EQ(registry.RegisterFunction(RegistrationKind::Function, Function(66, "Vell_CopyItem")), kHostOK);
}

// Unregistering needs the right plug-in and an entry present: kOther's 5 is unknown, and a second
// removal of 5 is unknown again.
TEST_F(RegistryTest, UnregisteringUnknownIdsAnswersAnError) {
    EXPECT_EQ(registry.UnregisterFunction(kPlugin, 5), kRegistrationUnknown);
    EXPECT_EQ(registry.UnregisterStep(kPlugin, 566), kRegistrationUnknown);
    registry.RegisterFunction(RegistrationKind::Function, Function(5, "A"));
    EXPECT_EQ(registry.UnregisterFunction(kOther, 5), kRegistrationUnknown);
    EXPECT_EQ(registry.UnregisterFunction(kPlugin, 5), kHostOK);
    EXPECT_EQ(registry.UnregisterFunction(kPlugin, 5), kRegistrationUnknown);
    EXPECT_FALSE(registry.FindFunction("A"));
}

// Six calls are made in order; the refused step 573 is still recorded, as call 1, and the
// unregister of 24, never registered, records kRegistrationUnknown.
TEST_F(RegistryTest, RecordsEveryCallInOrderWithItsAnswer) {
    registry.RefuseStep(573);
    RegisteredFunction described = Function(2, "Vell_PlaySound");
    described.description = "plays";
    registry.RegisterFunction(RegistrationKind::FunctionWithDescription, described);
    registry.RegisterStep(Step(573, "Create Alias"));
    registry.RegisterStep(Step(570, "Create Folder"));
    registry.UnregisterStep(kPlugin, 570);
    registry.UnregisterFunction(kPlugin, 2);
    registry.UnregisterFunction(kPlugin, 24);

    auto calls = registry.Calls();
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[0].kind, RegistrationKind::FunctionWithDescription);
    EXPECT_EQ(calls[0].name, "Vell_PlaySound");
    EXPECT_EQ(calls[0].prototype, "proto");
    EXPECT_EQ(calls[0].description, "plays");
    EXPECT_EQ(calls[0].minArgs, 1);
    EXPECT_EQ(calls[0].maxArgs, 2);
    EXPECT_EQ(calls[0].flags, 0xFF00u);
    EXPECT_EQ(calls[0].answer, kHostOK);
    EXPECT_EQ(calls[1].kind, RegistrationKind::Step);
    EXPECT_EQ(calls[1].answer, kRegistrationRefused);
    EXPECT_EQ(calls[2].definition, "<PluginStep>");
    EXPECT_EQ(calls[2].flags, 110u);
    EXPECT_EQ(calls[3].kind, RegistrationKind::UnregisterStep);
    EXPECT_EQ(calls[3].id, 570);
    EXPECT_EQ(calls[4].kind, RegistrationKind::UnregisterFunction);
    EXPECT_EQ(calls[4].answer, kHostOK);
    EXPECT_EQ(calls[5].answer, kRegistrationUnknown);

    registry.ClearCalls();
    EXPECT_TRUE(registry.Calls().empty());
}

// Function A and the step both use HandlerA, so only B is left.
TEST_F(RegistryTest, RemovingAPluginsHandlersLeavesTheOthers) {
    registry.RegisterFunction(RegistrationKind::Function, Function(1, "A", HandlerA));
    registry.RegisterFunction(RegistrationKind::Function, Function(2, "B", HandlerB));
    registry.RegisterStep(Step(566, "Copy Item"));
    registry.RemoveHandlers([](ExternalFunctionHandler h) { return h == &HandlerA; });
    ASSERT_EQ(registry.Functions().size(), 1u);
    EXPECT_EQ(registry.Functions()[0].name, "B");
    EXPECT_TRUE(registry.Steps().empty());
}

// The test expects counts from minArgs to maxArgs inclusive, and a maxArgs of -1 to set no upper
// limit.
TEST(RegisteredFunctionTest, AcceptsCountsWithinItsLimits) {
    RegisteredFunction f;
    f.minArgs = 1;
    f.maxArgs = 3;
    EXPECT_FALSE(f.Accepts(0));
    EXPECT_TRUE(f.Accepts(1));
    EXPECT_TRUE(f.Accepts(3));
    EXPECT_FALSE(f.Accepts(4));
    f.maxArgs = -1;
    EXPECT_TRUE(f.Accepts(1000));
}

} // namespace
} // namespace hostapi
