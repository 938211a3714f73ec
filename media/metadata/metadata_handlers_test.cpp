// Vell_GetMetadata and Vell_SetMetadata where the calculation scripts cannot reach
// (testing/calculations/metadata.calc holds the rest): the function's own parameter check, which the
// host's count check keeps the scripts from reaching, and tags written byte by byte as other tools write
// them.
#include "testing/file_test_support.h"
#include "testing/media_test_fixtures.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using testing::Bytes;
using testing::Id3Frame;
using testing::Id3Tag;
using testing::Latin1Text;
using testing::operator+;

class MetadataFunctions : public PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
    }

    static std::string Path(const std::string& name) { return CalcTextLiteral("filemac:/Data/" + name); }
    std::string LastError() { return Eval("Vell_GetLastError"); }

    testing::Sandbox sandbox_;
};

TEST_F(MetadataFunctions, ACallWithoutParametersIsRecordedAsAnError) {
    hostapi::Evaluation e = session->CallFunction("Vell_GetMetadata", std::vector<std::string>{});
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(LastError(), "$-50:Vell_GetMetadata: This function requires 1, 2, or 3 parameters.");
}

TEST_F(MetadataFunctions, TagsOfOtherWritersAreReadWholeAndNeverWrittenBackWithLoss) {
    using testing::BigEndian32;
    // An ID3v2.3 extended header (its size leaves out its own four bytes) before the frames.
    const Bytes extendedHeader = BigEndian32(6) + Bytes{0, 0} + BigEndian32(16);
    testing::WriteBytes(
        sandbox_.Data() / "ext.mp3",
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "TPE1", Latin1Text("Artist"))}, 16,
               0x40, extendedHeader) +
            testing::Mp3Audio());
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("ext.mp3") + " )"), "Name: Title\rArtist: Artist\r");
    Eval("Vell_SetMetadata ( " + Path("ext.mp3") + " ; \"Genre\" ; \"17\" )");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("ext.mp3") + " )"),
              "Name: Title\rArtist: Artist\rGenre: 17\r");

    // A frame whose id is not one cannot be carried over: the file is left as it is.
    const Bytes broken =
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "tit3", Latin1Text("x")),
                   Id3Frame(3, "TPE1", Latin1Text("Artist"))}) +
        testing::Mp3Audio();
    testing::WriteBytes(sandbox_.Data() / "broken.mp3", broken);
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("broken.mp3") + " )"), "Name: Title\rArtist: Artist\r");
    Eval("Vell_SetMetadata ( " + Path("broken.mp3") + " ; \"Name: New\" )");
    EXPECT_EQ(LastError(),
              "$-1:Vell_SetMetadata: The tag was not written: the tag holds frames that could not be read.");
    EXPECT_EQ(testing::ReadBytes(sandbox_.Data() / "broken.mp3"), broken);
}

} // namespace
} // namespace vell
