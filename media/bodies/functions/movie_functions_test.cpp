// Vell_GetVideoInfo and Vell_DrawWaveform where the calculation scripts cannot reach
// (testing/calculations/movies.calc holds the rest): the functions' own parameter counts, which the
// host's count check keeps the scripts from reaching.
#include "media/images/image_test_support.h"
#include "testing/file_test_support.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::bodies {
namespace {

using images::testing::Identify;
using images::testing::Tool;

// Each test gets a plug-in session and a one-second, 44100 Hz, stereo, 16-bit 440 Hz tone named
// stereo.wav in its sandbox.
class MovieFunctions : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        // The test stops here unless Init answers 57, so no call runs on a session that failed to
        // start.
        ASSERT_EQ(session->Init(), 57);
        Tool({"/usr/bin/sox", "-n", "-r", "44100", "-c", "2", "-b", "16", Data("stereo.wav"), "synth", "1",
              "sine", "440"});
    }

    // Native path in the sandbox's Data folder, for the tools the test runs directly.
    std::string Data(const std::string& name) { return (sandbox_.Data() / name).string(); }
    static std::string Path(const std::string& name) {
        // The same file as a quoted calculation text with the "filemac:" prefix, the form the
        // function calls take.
        return testing::CalcTextLiteral("filemac:/Data/" + name);
    }

    // Calls the function with these parameters; answers its text result and the last error.
    std::string Call(const std::string& function, const std::vector<std::string>& parameters) {
        // A failed evaluation is reported and gives an empty text, so the answer is still "|" plus
        // the last error, for example "|$-50:..." for an empty result with a parameter error.
        hostapi::Evaluation e = session->CallFunction(function, parameters);
        EXPECT_TRUE(e.ok()) << e.message;
        const std::string text = e.ok() ? host::ConstDataRef(e.value.get()).GetAsText().ToUTF8() : "";
        return text + "|" + Eval("Vell_GetLastError");
    }

    testing::Sandbox sandbox_;
};

TEST_F(MovieFunctions, ParameterCountsTheHostWouldRefuseAreRecordedWithAnEmptyResult) {
    // Two parameters and then none both miss Vell_GetVideoInfo's exact count of one.
    EXPECT_EQ(Call("Vell_GetVideoInfo", {Path("stereo.wav"), Path("stereo.wav")}),
              "|$-50:Vell_GetVideoInfo: Wrong parameter(s). This function requires exactly 1 parameter.");
    EXPECT_EQ(Call("Vell_GetVideoInfo", {}),
              "|$-50:Vell_GetVideoInfo: Wrong parameter(s). This function requires exactly 1 parameter.");
    // Three parameters are one short of Vell_DrawWaveform's minimum of four.
    EXPECT_EQ(Call("Vell_DrawWaveform", {Path("stereo.wav"), "\"1\"", "300"}),
              "|$-50:Vell_DrawWaveform: Wrong parameter(s). This function requires at least 4 parameters.");
}

TEST_F(MovieFunctions, FourParametersDrawTheWholeSoundAtTheAskedSize) {
    hostapi::Evaluation e =
        session->CallFunction("Vell_DrawWaveform", {Path("stereo.wav"), "\"1\"", "300", "220"});
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(Eval("Vell_GetLastError"), "$0:");
    host::ConstBinaryDataRef binary = host::ConstDataRef(e.value.get()).GetBinaryData();
    // The result container holds a JPEG stream and a SIZE stream, found by their four-character
    // types; a negative index means the stream is missing.
    const int32_t jpeg = binary.GetIndex(host::QuadChar("JPEG"));
    const int32_t size = binary.GetIndex(host::QuadChar("SIZE"));
    ASSERT_GE(jpeg, 0);
    ASSERT_GE(size, 0);
    // SIZE holds width then height as big-endian 16-bit numbers: 0x012C is 300 and 0x00DC is 220,
    // the size asked for.
    EXPECT_EQ(binary.GetBytes(size), (std::vector<uint8_t>{0x01, 0x2C, 0x00, 0xDC}));
    images::testing::WriteBytes(Data("wave.jpg"), binary.GetBytes(jpeg));
    // Written out, the JPEG bytes must decode as a 300 by 220 JPEG image.
    EXPECT_EQ(Identify(Data("wave.jpg"), "%m %w %h"), "JPEG 300 220");
}

} // namespace
} // namespace vell::bodies
