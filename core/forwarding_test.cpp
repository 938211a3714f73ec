// Every function whose body runs in the agent reaches it through the forwarder: a built body leaves its
// own answer in the shared last-error record, one not built yet that it is not implemented yet.
#include "core/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Forwarding = PluginSessionTest;

TEST_F(Forwarding, EveryForwardedFunctionReachesTheAgent) {
    ASSERT_EQ(session->Init(), 57);
    // The functions whose bodies run in the agent, each with its least parameters, and what its body
    // leaves in the last-error record: a built body its own answer ("a" names no sound), every other one
    // that it is not implemented yet.
    struct Case {
        const char* call;
        const char* record; // nullptr: not implemented yet
    } cases[] = {
        {"Vell_PlaySound ( \"a\" )", "$-50:Vell_PlaySound: Could not get parameter #1 as sound."},
        {"Vell_CreateSound ( \"sine\" )", "$0:"},
        {"Vell_AppendSound ( \"a\" ; \"b\" )", "$-50:Vell_AppendSound: Could not get parameter #1 as sound."},
        {"Vell_ExtractSound ( \"a\" ; 0 ; 1 )",
         "$-50:Vell_ExtractSound: Could not get parameter #1 as sound."},
        {"Vell_GetSoundInfo ( \"a\" )",
         "$-50:Vell_GetSoundInfo: Wrong parameter(s). Could not get parameter #1 as sound."},
        {"Vell_MixSounds ( \"a\" ; \"b\" )", "$-50:Vell_MixSounds: Could not get parameter #1 as sound."},
        {"Vell_SoundFormatDialog ( \"WAVE\" )", "$0:"},
        {"Vell_ConvertSound ( \"a\" ; \"b\" ; \"WAVE\" )",
         "$-50:Vell_ConvertSound: Could not get parameter #1 as sound."},
        {"Vell_ListSoundOutputFormats", "$0:"},
        {"Vell_Amplify ( \"a\" ; 2 )", "$-50:Vell_Amplify: Could not get parameter #1 as sound."},
        {"Vell_FadeSound ( \"a\" ; 0 ; 1 ; 1 ; 1 )",
         "$-50:Vell_FadeSound: Could not get parameter #1 as sound."},
        {"Vell_StopSound", "$0:Vell_StopSound: No error."},
        {"Vell_InsertQuickTime", nullptr},
        {"Vell_RecordSoundStart", nullptr},
        {"Vell_RecordSoundStop", nullptr},
        {"Vell_RecordSoundPause", nullptr},
        {"Vell_RecordSoundFormatDialog", nullptr},
        {"Vell_Get ( \"qtversion\" )", "$-50:Vell_Get: Invalid tag."},
        {"Vell_Set ( \"loglevel\" ; 1 )", "$0:"},
        {"Vell_PlayPause", "$0:Vell_PlayPause: No error."},
        {"Vell_Normalize ( \"a\" )", "$-50:Vell_Normalize: Could not get parameter #1 as sound."},
        {"Vell_DrawWaveform ( \"a\" ; 1 ; 100 ; 50 ; 0 ; 1 )", nullptr},
        {"Vell_GetVideoInfo ( \"a\" )", nullptr},
        {"Vell_GetImageInfo ( \"a\" )", nullptr},
        {"Vell_TApply ( \"a\" )", nullptr},
        {"Vell_EffectDialog ( \"blur\" )", nullptr},
        {"Vell_EffectApply ( \"a\" ; \"b\" )", nullptr},
        {"Vell_InsertImage ( \"a\" ; 0 )", nullptr},
        {"Vell_ConversionDialog ( \"JPEG\" )", nullptr},
        {"Vell_ConvertImage ( \"a\" ; \"JPEG\" )", nullptr},
        {"Vell_ListImageOutputTypes", nullptr},
        {"Vell_GetMetadata ( \"a\" )", nullptr},
    };
    for (const Case& c : cases) {
        Eval("Vell_ExtractInfo ( \"a\" ; 1 )"); // leaves "No error." behind
        EXPECT_EQ(Eval(c.call).substr(0, 8) == "<failed:", false) << c.call;
        const std::string name = std::string(c.call).substr(0, std::string(c.call).find(' '));
        const std::string record =
            c.record != nullptr ? c.record : "$-4:" + name + ": Feature is not implemented yet.";
        EXPECT_EQ(Eval("Vell_GetLastError"), record) << c.call;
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
