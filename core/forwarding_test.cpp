// Every function whose body runs in the agent reaches it through the forwarder; until the media bodies
// exist, each records in the shared last-error record that it is not implemented yet.
#include "core/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Forwarding = PluginSessionTest;

TEST_F(Forwarding, EveryForwardedFunctionReachesTheAgent) {
    ASSERT_EQ(session->Init(), 57);
    // The functions whose bodies run in the agent, each with its least parameters.
    const char* calls[] = {
        "Vell_PlaySound ( \"a\" )",
        "Vell_CreateSound ( \"sine\" )",
        "Vell_AppendSound ( \"a\" ; \"b\" )",
        "Vell_ExtractSound ( \"a\" ; 0 ; 1 )",
        "Vell_GetSoundInfo ( \"a\" )",
        "Vell_MixSounds ( \"a\" ; \"b\" )",
        "Vell_SoundFormatDialog ( \"WAVE\" )",
        "Vell_ConvertSound ( \"a\" ; \"b\" ; \"WAVE\" )",
        "Vell_ListSoundOutputFormats",
        "Vell_Amplify ( \"a\" ; 2 )",
        "Vell_FadeSound ( \"a\" ; 0 ; 1 ; 1 ; 1 )",
        "Vell_StopSound",
        "Vell_InsertQuickTime",
        "Vell_Get ( \"qtversion\" )",
        "Vell_Set ( \"loglevel\" ; 1 )",
        "Vell_PlayPause",
        "Vell_Normalize ( \"a\" )",
        "Vell_DrawWaveform ( \"a\" ; 1 ; 100 ; 50 ; 0 ; 1 )",
        "Vell_GetVideoInfo ( \"a\" )",
        "Vell_GetImageInfo ( \"a\" )",
        "Vell_TApply ( \"a\" )",
        "Vell_EffectDialog ( \"blur\" )",
        "Vell_EffectApply ( \"a\" ; \"b\" )",
        "Vell_InsertImage ( \"a\" ; 0 )",
        "Vell_ConversionDialog ( \"JPEG\" )",
        "Vell_ConvertImage ( \"a\" ; \"JPEG\" )",
        "Vell_ListImageOutputTypes",
        "Vell_GetMetadata ( \"a\" )",
    };
    for (const char* call : calls) {
        Eval("Vell_ExtractInfo ( \"a\" ; 1 )"); // leaves "No error." behind
        EXPECT_EQ(Eval(call).substr(0, 8) == "<failed:", false) << call;
        std::string name = std::string(call).substr(0, std::string(call).find(' '));
        EXPECT_EQ(Eval("Vell_GetLastError"), "$-4:" + name + ": Feature is not implemented yet.") << call;
    }
}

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
