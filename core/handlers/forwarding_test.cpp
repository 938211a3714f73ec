// The forwarding handlers' own parameter checks (the calculation script forwarded.calc shows that every
// forwarded function reaches its body).
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Forwarding = testing::PluginSessionTest;

// The host checks the registered counts before a handler runs; a handler's own check shows when a call
// reaches it with another count (as the host's direct call does here).
TEST_F(Forwarding, HandlersCheckTheirOwnCounts) {
    ASSERT_EQ(session->Init(), 57);
    struct Case {
        const char* name;
        std::vector<std::string> parameters;
        const char* result;
    } cases[] = {
        {"Vell_TQuad", {"1", "2", "3", "4", "5", "6", "7", "8"}, "$20100:Requires exactly 9 parameters"},
        {"Vell_TRotate", {"1", "2"}, "$20100:Requires exactly one parameter"},
        {"Vell_GetMouseUp", {"1"}, "$20100:Requires no parameters"},
    };
    for (const Case& c : cases) {
        hostapi::Evaluation e = session->CallFunction(c.name, c.parameters);
        ASSERT_TRUE(e.ok()) << c.name << ": " << e.message;
        EXPECT_EQ(host::ConstDataRef(e.value.get()).GetAsText().ToUTF8(), c.result) << c.name;
    }
}

} // namespace
} // namespace vell
