// The image functions answer a count out of range as their error result with code 20100 before they open
// anything, and leave the last-error record as it was.
#include "core/shared/error_record.h"
#include "media/bodies/bodies.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::bodies {
namespace {

using ImageCounts = testing::HandlerTest;

// Each body gets a parameter count it refuses. It still returns 0, the error travels as result
// text with code 20100 and the body's own count sentence, and the last-error record must not
// change.
TEST_F(ImageCounts, ACountOutOfRangeIsTheErrorResultAndTheRecordIsLeftAlone) {
    using Body = int16_t (*)(int16_t, const HostExprEnv*, const HostDataVect*, HostData*);
    struct Case {
        const char* name;
        Body body;
        int count;
        const char* expected;
    } cases[] = {
        {"Vell_GetImageInfo", bodies::Vell_GetImageInfo, 2, "$20100:Requires exactly one parameter"},
        {"Vell_ListImageOutputTypes", bodies::Vell_ListImageOutputTypes, 1, "$20100:Requires no parameters"},
        {"Vell_EffectApply", bodies::Vell_EffectApply, 1, "$20100:Requires either 2 or 3 parameters"},
        {"Vell_EffectDialog", bodies::Vell_EffectDialog, 0, "$20100:Requires either 1, 2 or 3 parameters"},
        {"Vell_TApply", bodies::Vell_TApply, 0, "$20100:Requires exactly one parameter"},
        {"Vell_InsertImage", bodies::Vell_InsertImage, 3, "$20100:Requires exactly 2 parameters"},
        {"Vell_ConvertImage", bodies::Vell_ConvertImage, 3, "$20100:Requires either 2 or 11 parameters"},
    };
    for (const Case& c : cases) {
        // An earlier error is recorded before each call, so any overwrite by the refused call
        // would show as a different formatted record.
        BeginErrorContext("Vell_Earlier").AssignCode(-43);
        const std::string earlier = FormatLastError();
        host::DataVect parms;
        // The parameters are empty host data; only their number matters, since the count is
        // checked before any is read.
        for (int i = 0; i < c.count; ++i)
            parms.PushBack(host::Data());
        host::Data result;
        // No expression environment is passed; the count check needs none.
        EXPECT_EQ(c.body(0, nullptr, parms.get(), result.get()), 0) << c.name;
        EXPECT_EQ(result.GetAsText().ToUTF8(), c.expected) << c.name;
        EXPECT_EQ(FormatLastError(), earlier) << c.name;
    }
}

} // namespace
} // namespace vell::bodies
