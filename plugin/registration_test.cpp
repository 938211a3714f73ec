// What the plug-in registers with the host, in which order, with which texts, under which API versions,
// and what it unregisters at shut-down, checked against the host's recording of the calls.
#include "plugin/registration.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace vell::plugin {
namespace {

using hostapi::RegistrationCall;
using hostapi::RegistrationKind;

using Registration = testing::PluginSessionTest;

// The plug-in id every registration and unregistration must carry.
constexpr vell::FourCC kPluginId = vell::FourCC("KV70");

// The records of a section of the function table as its file holds them ("id | name | ..."; their further
// facts indented below them): id and name.
std::vector<std::pair<int, std::string>> TableRows(const std::string& section) {
    // The table file's path comes from the VELL_FUNCTIONS_TABLE macro.
    std::ifstream in(VELL_FUNCTIONS_TABLE);
    std::vector<std::pair<int, std::string>> rows;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // A bracketed header switches collection on for the named section and off for any other.
        if (line.starts_with('[')) {
            inside = line == "[" + section + "]";
            continue;
        }
        // Blank lines, '#' lines and indented continuation lines are not records.
        if (!inside || line.empty() || line.starts_with('#') || line.starts_with(' '))
            continue;
        std::istringstream cells(line);
        std::string id, name;
        std::getline(cells, id, '|');
        std::getline(cells, name, '|');
        // stoi skips the blanks around the id, so a row "12 | Vell_Version | ..." gives 12 and
        // "Vell_Version".
        rows.emplace_back(std::stoi(id), name.substr(1, name.size() - 2)); // the blank either side
    }
    return rows;
}

// The registration at Init as the table file orders it: the functions whose name and prototype are
// localized (ids up to 28), those of ids 51 to 63, the file functions (64 to 77), the script steps, then
// the functions from 78 on; each group in the order of its rows.
std::vector<std::pair<int, std::string>> ExpectedOrder() {
    // Ids 29 to 50 fall in no group, so no function with such an id is expected to be registered.
    const std::vector<std::pair<int, std::string>> functions = TableRows("functions");
    std::vector<std::pair<int, std::string>> order;
    auto take = [&](int low, int high) {
        for (const auto& row : functions)
            if (row.first >= low && row.first <= high)
                order.push_back(row);
    };
    take(1, 28);
    take(51, 63);
    take(64, 77);
    for (const auto& step : TableRows("steps"))
        order.push_back(step);
    // The last group runs up to the largest int16_t id, which also takes in the steps' ids (566
    // and up) if they appear among the functions.
    take(78, std::numeric_limits<int16_t>::max());
    return order;
}

// How many functions the lists register.
size_t FunctionCount() {
    // Steps are not counted; they are checked on their own.
    const RegistrationLists& lists = FunctionLists();
    return lists.localized.size() + lists.beforeFiles.size() + lists.files.size() + lists.afterSteps.size();
}

// Keeps the recorded calls of the given kinds in the order the host received them.
std::vector<RegistrationCall> CallsOfKind(std::initializer_list<RegistrationKind> kinds) {
    std::vector<RegistrationCall> out;
    for (const RegistrationCall& c : hostapi::Registry::Instance().Calls())
        if (std::find(kinds.begin(), kinds.end(), c.kind) != kinds.end())
            out.push_back(c);
    return out;
}

std::vector<int> Ids(const std::vector<RegistrationCall>& calls) {
    std::vector<int> ids;
    for (const RegistrationCall& c : calls)
        ids.push_back(c.id);
    return ids;
}

std::vector<std::pair<int, std::string>> IdsAndNames(const std::vector<RegistrationCall>& calls) {
    std::vector<std::pair<int, std::string>> registered;
    for (const RegistrationCall& c : calls)
        registered.emplace_back(c.id, c.name);
    return registered;
}

// At version 57 the calls must match the table file's grouping exactly, in both ids and names.
// Every call must carry the plug-in id, be accepted, and have a description. Every step must be
// registered with flags 110.
TEST_F(Registration, OrderAndCountsAtApiVersion57) {
    ASSERT_EQ(session->Init(57), 57);
    auto registered = CallsOfKind(
        {RegistrationKind::Function, RegistrationKind::FunctionWithDescription, RegistrationKind::Step});
    EXPECT_EQ(IdsAndNames(registered), ExpectedOrder());
    EXPECT_EQ(Registry().Functions().size(), TableRows("functions").size());
    EXPECT_EQ(Registry().Steps().size(), TableRows("steps").size());
    for (const RegistrationCall& c : registered) {
        EXPECT_EQ(c.pluginId, kPluginId);
        EXPECT_EQ(c.answer, 0);
        EXPECT_TRUE(c.description.has_value()) << c.id; // every function and step has one at 57
        if (c.kind == RegistrationKind::Step) {
            EXPECT_EQ(c.flags, 110u);
        }
    }
}

// The product registers 61 functions and 11 script steps, written down here alone: a new function raises
// the count (the other tests take their counts from the registration table).
TEST_F(Registration, TheProductsCountsOfFunctionsAndSteps) {
    // These fixed numbers change whenever a function or step is added or removed.
    ASSERT_EQ(session->Init(57), 57);
    EXPECT_EQ(Registry().Functions().size(), 61u);
    EXPECT_EQ(Registry().Steps().size(), 11u);
}

// Version 55 gets no steps and no descriptions, 56 gets descriptions but no steps, and 57 gets
// both. The registry is reset before each Init, and each Shutdown must leave the host with nothing
// registered.
TEST_F(Registration, DescriptionsFrom56AndStepsFrom57) {
    struct Case {
        int16_t api;
        size_t steps;
        bool descriptions;
    } cases[] = {{55, 0, false}, {56, 0, true}, {57, FunctionLists().steps.size(), true}};
    for (const Case& c : cases) {
        Registry().Reset();
        ASSERT_EQ(session->Init(c.api), 57);
        EXPECT_EQ(Registry().Functions().size(), FunctionCount()) << c.api;
        EXPECT_EQ(Registry().Steps().size(), c.steps) << c.api;
        for (const hostapi::RegisteredFunction& f : Registry().Functions())
            EXPECT_EQ(f.description.has_value(), c.descriptions) << c.api << " " << f.name;
        session->Shutdown();
        EXPECT_TRUE(Registry().Functions().empty()) << c.api;
        EXPECT_TRUE(Registry().Steps().empty()) << c.api;
    }
}

// Pins the exact names, prototypes, argument counts and flags of a sample of functions. A maxArgs
// of -1 is taken as the host was handed it.
TEST_F(Registration, NamesPrototypesCountsAndFlags) {
    ASSERT_EQ(session->Init(), 57);
    struct Case {
        const char* name;
        const char* prototype;
        int16_t min, max;
        uint32_t flags;
    } cases[] = {
        {"Vell_Version", "Vell_Version( version format )", 1, 1, 0xFF01},
        {"Vell_ListSoundOutputFormats", "Vell_ListSoundOutputFormats", 0, 0, 0xFF01},
        {"Vell_CreateSound", "Vell_CreateSound( type; {duration; {frequency}} )", 1, -1, 0xFF01},
        {"Vell_PlaySound", "Vell_PlaySound( container; {in background; { start; { end } } } )", 1, 4, 0xFF00},
        {"Vell_TApply", "Vell_TApply ( container ) ", 1, 1, 0xFF00},
        {"Vell_GetMouseUp", "Vell_GetMouseUp", 0, 0, 0xFF00},
        {"Vell_ConvertImage",
         "Vell_ConvertImage ( container ; imageType ; depth ; hres ; vres ; targetBytes ; quality ; "
         "imageIndex ; "
         "transcode ; packBits ; interlace )",
         2, 11, 0xFF00},
    };
    for (const Case& c : cases) {
        std::optional<hostapi::RegisteredFunction> f = Registry().FindFunction(c.name);
        ASSERT_TRUE(f) << c.name;
        EXPECT_EQ(f->name, c.name);
        EXPECT_EQ(f->prototype, c.prototype);
        EXPECT_EQ(f->minArgs, c.min) << c.name;
        EXPECT_EQ(f->maxArgs, c.max) << c.name;
        EXPECT_EQ(f->flags, c.flags) << c.name;
    }
    EXPECT_EQ(Registry().FindFunction("Vell_Version")->description,
              "Vell_Version provides information about the version of the Vellarion plug-in.");
    // Vell_GetMetadata must be among the registered functions.
    EXPECT_FALSE(Registry().FindFunction("Vell_GetMetadata")->name.empty());
}

// Every function and step carries its texts: a prototype that starts with the function's name, and a
// description that names the function or step it describes.
TEST_F(Registration, EveryFunctionAndStepHasItsTexts) {
    ASSERT_EQ(session->Init(), 57);
    for (const hostapi::RegisteredFunction& f : Registry().Functions()) {
        // Every function name starts with "Vell_", and every prototype starts with the name.
        EXPECT_EQ(f.name.substr(0, 5), "Vell_") << f.id;
        EXPECT_EQ(f.prototype.substr(0, f.name.size()), f.name) << f.id;
        ASSERT_TRUE(f.description) << f.name;
        EXPECT_NE(f.description->find(f.name), std::string::npos) << f.name;
    }
    for (const hostapi::RegisteredStep& s : Registry().Steps()) {
        ASSERT_TRUE(s.description) << s.name;
        EXPECT_EQ(s.description->substr(0, s.name.size()), s.name);
        // Every step definition opens with the "<PluginStep>" element on a line of its own.
        EXPECT_EQ(s.definition.substr(0, 13), "<PluginStep>\n");
    }
}

TEST_F(Registration, StepDefinitionsAndDescriptions) {
    ASSERT_EQ(session->Init(), 57);
    std::optional<hostapi::RegisteredStep> copy = Registry().FindStep("Copy Item");
    ASSERT_TRUE(copy);
    // Step ids sit at 500 and above, which the shut-down test relies on to tell steps from
    // functions.
    EXPECT_EQ(copy->id, 566);
    EXPECT_EQ(
        copy->definition,
        "<PluginStep>\n"
        "<Parameter Type=\"target\" Label=\"Result\" ShowInLine=\"true\"/>\n"
        "<Parameter Type=\"calc\" DataType=\"text\" ShowInline=\"true\" Label=\"Source\" ID=\"1\"/>\n"
        "<Parameter Type=\"calc\" DataType=\"text\" ShowInline=\"true\" Label=\"Destination\" ID=\"2\"/>\n"
        "<Parameter Type=\"list\" ShowInline=\"true\" Label=\"Replace\" Default=\"0\" ID=\"3\">\n"
        "<value id=\"0\">No</value>\n"
        "<value id=\"1\">Yes</value>\n"
        "</Parameter>\n"
        "</PluginStep>");
    EXPECT_EQ(copy->description,
              "Copy Item copies a file or folder to a new location, optionally replacing any "
              "same-named items in the destination.");

    std::optional<hostapi::RegisteredStep> exportField = Registry().FindStep("Export Field");
    ASSERT_TRUE(exportField);
    // Only fragments of these definitions are checked, so the rest may change without breaking the
    // test.
    EXPECT_NE(exportField->definition.find("<Parameter Type=\"calc\" DataType=\"container\" "
                                           "ShowInline=\"true\" Label=\"Field\" ID=\"1\"/>\n"),
              std::string::npos);
    EXPECT_NE(exportField->definition.find(
                  "<Parameter Type=\"list\" ShowInline=\"true\" Default=\"1\" Label=\"Replace\" ID=\"3\">\n"
                  "  <value id=\"1\">No</value>\n"),
              std::string::npos);

    std::optional<hostapi::RegisteredStep> property = Registry().FindStep("Get Item Property");
    ASSERT_TRUE(property);
    EXPECT_NE(
        property->definition.find("<Parameter Type=\"calc\" ShowInline=\"true\" Label=\"Item\" ID=\"1\"/>"),
        std::string::npos);
    EXPECT_NE(property->definition.find(
                  "<Parameter Type=\"list\" ShowInline=\"true\" Label=\"Property\" ID=\"2\">"),
              std::string::npos);

    std::optional<hostapi::RegisteredStep> folder = Registry().FindStep("Get Default Folder");
    ASSERT_TRUE(folder);
    EXPECT_EQ(
        folder->definition,
        "<PluginStep>\n<Parameter Type=\"target\" Label=\"Result\" ShowInLine=\"true\"/>\n</PluginStep>");
    // The Get Default Folder step is registered with the same handler as the function
    // Vell_GetDefaultFolder.
    EXPECT_EQ(folder->handler, Registry().FindFunction("Vell_GetDefaultFolder")->handler);
}

// Shutdown order: first the recorded literal functions (ids 29 to 499) newest first, then the
// recorded steps (500 on) newest first, then ids 28 down to 1 without 24.
TEST_F(Registration, ShutdownUnregistersInReverseAndNeverTouchesId24) {
    ASSERT_EQ(session->Init(), 57);
    Registry().ClearCalls();
    session->Shutdown();
    std::vector<RegistrationCall> calls = Registry().Calls();
    std::vector<int> expected;
    std::vector<std::pair<int, std::string>> order = ExpectedOrder();
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (it->first >= 29 && it->first < 500)
            expected.push_back(it->first);
    for (auto it = order.rbegin(); it != order.rend(); ++it)
        if (it->first >= 500)
            expected.push_back(it->first);
    for (int id = 28; id >= 1; --id)
        if (id != 24)
            expected.push_back(id);
    EXPECT_EQ(Ids(calls), expected);
    for (const RegistrationCall& c : calls) {
        EXPECT_EQ(c.answer, 0) << c.id;
        // The call's kind is told from the id alone, steps being 500 and above.
        EXPECT_EQ(c.kind,
                  c.id >= 500 ? RegistrationKind::UnregisterStep : RegistrationKind::UnregisterFunction);
    }
    EXPECT_TRUE(Registry().Functions().empty());
    EXPECT_TRUE(Registry().Steps().empty());
}

// A refusal of id 5 fails Init with -2 and undoes 4, 3, 2 and 1 in that order. No steps are
// attempted, because the later lists are never reached.
TEST_F(Registration, ARefusedLocalizedFunctionFailsInitAndUndoesTheList) {
    Registry().RefuseFunction(5);
    EXPECT_EQ(session->Init(), -2);
    EXPECT_TRUE(Registry().Functions().empty());
    auto unregistered = CallsOfKind({RegistrationKind::UnregisterFunction});
    EXPECT_EQ(Ids(unregistered), (std::vector<int>{4, 3, 2, 1}));
    EXPECT_TRUE(CallsOfKind({RegistrationKind::Step}).empty());
}

// Refused literal functions and steps are left out while Init still succeeds. Since their ids were
// never recorded, Shutdown does not unregister them.
TEST_F(Registration, RefusedLiteralFunctionsAndStepsAreSkipped) {
    Registry().RefuseFunction(66);
    Registry().RefuseStep(566);
    ASSERT_EQ(session->Init(), 57);
    EXPECT_EQ(Registry().Functions().size(), FunctionCount() - 1);
    EXPECT_EQ(Registry().Steps().size(), FunctionLists().steps.size() - 1);
    EXPECT_FALSE(Registry().FindFunction("Vell_CopyItem"));
    Registry().ClearCalls();
    session->Shutdown();
    std::vector<int> functions = Ids(CallsOfKind({RegistrationKind::UnregisterFunction}));
    std::vector<int> steps = Ids(CallsOfKind({RegistrationKind::UnregisterStep}));
    EXPECT_EQ(std::count(functions.begin(), functions.end(), 66), 0);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), 566), 0);
    // Every step the host accepted is unregistered, one call each.
    EXPECT_EQ(CallsOfKind({RegistrationKind::UnregisterStep}).size(), FunctionLists().steps.size() - 1);
    EXPECT_TRUE(Registry().Functions().empty());
}

} // namespace
} // namespace vell::plugin
