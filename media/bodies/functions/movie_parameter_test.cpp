// The movie parameter of the sound and movie reports beyond the first parameter the scripts reach: a
// failure is named by the parameter's own number and the noun the table gives it.
#include "media/bodies/functions/sound_parameter.h"
#include "testing/handler_test_support.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::bodies {
namespace {

using MovieParameter = testing::HandlerTest;

TEST_F(MovieParameter, AFailureNamesTheParameterByItsNumberAndNounAfterItsCodesText) {
    struct Case {
        host::DataVect parms;
        int32_t code;
        const char* message;
    } cases[] = {
        {Parameters({"a", 2.0}), err::kParamError, "Wrong parameter(s). Could not get parameter #2 as clip."},
        {Parameters({"a"}), err::kParamError, "Wrong parameter(s). Could not get parameter #2 as clip."},
    };
    for (const Case& c : cases) {
        sound::MovieHolder holder;
        const Status loaded = LoadMovieParameter(c.parms.get(), 1, "clip", holder);
        EXPECT_EQ(loaded.code(), c.code) << c.message;
        EXPECT_EQ(loaded.message(), c.message);
        EXPECT_TRUE(holder.Empty());
    }
}

} // namespace
} // namespace vell::bodies
