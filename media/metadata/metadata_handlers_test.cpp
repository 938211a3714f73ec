// Vell_GetMetadata's own parameter check, which the host's count check keeps the calculation scripts from
// reaching (testing/calculations/metadata.calc holds the rest).
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using MetadataFunctions = PluginSessionTest;

TEST_F(MetadataFunctions, ACallWithoutParametersIsRecordedAsAnError) {
    ASSERT_EQ(session->Init(), 57);
    hostapi::Evaluation e = session->CallFunction("Vell_GetMetadata", std::vector<std::string>{});
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(Eval("Vell_GetLastError"),
              "$-50:Vell_GetMetadata: This function requires 1, 2, or 3 parameters.");
}

} // namespace
} // namespace vell
