// The image metadata text and the older metadata path, through the plug-in and its agent: the marker
// dump of a JPEG with EXIF data, text items grouped by type and cut with the dump, failures of the image
// path as the result, and MP3 files that only the movie path recognises.
#include "files/operations/item_info.h"
#include "media/bodies/metadata/exif_dump.h"
#include "media/images/image_test_support.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"
#include "testing/media_test_fixtures.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::bodies {
namespace {

using images::testing::PngText;
using images::testing::PngWithChunks;
using testing::operator+;

class ImageMetadata : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
    }

    std::string Metadata(const std::string& name, const std::string& more = "") {
        return Eval("Vell_GetMetadata ( " + testing::CalcTextLiteral("filemac:/Data/" + name) + more + " )");
    }
    std::string LastError() { return Eval("Vell_GetLastError"); }

    testing::Sandbox sandbox_;
};

// libexif's dump of the EXIF data, as the dump text writes it.
std::string ExifDumpOf(const testing::Bytes& exif) {
    ExifDumpClear();
    ExifData* data = exif_data_new_from_data(exif.data(), static_cast<unsigned int>(exif.size()));
    ExifDataDumpText(data);
    exif_data_unref(data);
    std::string text = ExifDumpText();
    ExifDumpClear();
    return text;
}

TEST_F(ImageMetadata, AJpegWithExifDataAnswersTheDumpOfItsExifSection) {
    const testing::Bytes exif = testing::MakeExif("Maker", "Model");
    testing::WriteBytes(sandbox_.Data() / "photo.jpg", testing::MakeJpeg(16, 8, &exif));
    const std::string expected = ExifDumpOf(exif);
    ASSERT_NE(expected.find("Value: Maker\r"), std::string::npos);
    EXPECT_EQ(Metadata("photo.jpg"), expected);
    EXPECT_EQ(LastError(), "$0:");
}

TEST_F(ImageMetadata, ItemsAreGroupedByTypeInTheOrderTypesFirstAppear) {
    const testing::Bytes chunks = PngText("Comment", "one") + PngText("Title", "Sunset") +
                                  PngText("Comment", "two") + PngText("Author", "Caf\xE9"); // Latin-1
    testing::WriteBytes(sandbox_.Data() / "t.png", PngWithChunks(chunks));
    EXPECT_EQ(Metadata("t.png"), "IPTC\r  \xC2\xA9"
                                 "cmt: one\r  \xC2\xA9"
                                 "cmt: two\r  \xC2\xA9"
                                 "nam: Sunset\r  \xC2\xA9"
                                 "aut: Caf\xC3\xA9\r");
}

TEST_F(ImageMetadata, TheTextIsCutAt2999BytesWithAJpegsDumpAfterTheItems) {
    testing::Bytes chunks;
    for (int i = 0; i < 8; ++i)
        chunks = chunks + PngText("Comment", std::string(450, char('a' + i)));
    testing::WriteBytes(sandbox_.Data() / "long.png", PngWithChunks(chunks));
    const std::string text = Metadata("long.png");
    EXPECT_EQ(text.size(), 2999u);
    EXPECT_EQ(text.substr(0, 15), "IPTC\r  \xC2\xA9"
                                  "cmt: a");

    // Items come before the dump of a JPEG's second section (ImageMagick writes JFIF there).
    images::testing::Tool({images::testing::kConvert, "-size", "8x8", "xc:red", "-set", "comment", "note",
                           (sandbox_.Data() / "note.jpg").string()});
    EXPECT_EQ(Metadata("note.jpg"), "IPTC\r  \xC2\xA9"
                                    "cmt: note\r  Size: 14\r  Unknown content.\r");
}

TEST_F(ImageMetadata, FailuresOfTheImagePathAreItsResultWithTheErrorRecordCleared) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* answer;
    };
    const std::vector<Case> cases = {
        {"damaged.png", std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR", 16) + std::string(30, 'x'),
         "$-2001:Unrecognized image format"},
        {"notes.txt", "plain words, no image", "$-2005:Could not find QT importer for this type."},
        {"absent.jpg", "", "$-43:Could not find referenced image file"},
    };
    for (const Case& c : cases) {
        if (!c.bytes.empty())
            testing::WriteFile(sandbox_.Data() / c.name, c.bytes);
        EXPECT_EQ(Metadata(c.name), c.answer) << c.name;
        EXPECT_EQ(LastError(), "$0:") << c.name;
    }
}

// The plug-in reads the tags of files named ".mp3" itself; an MP3 known by a name that merely ends in
// "mp3" or by its file type is read by the movie path.
TEST_F(ImageMetadata, AnMp3OnlyTheMoviePathRecognisesAnswersItsTags) {
    const testing::Bytes song =
        testing::Id3Tag(3, {testing::Id3Frame(3, "TIT2", testing::Latin1Text("Title"))}) +
        testing::Mp3Audio();
    testing::WriteBytes(sandbox_.Data() / "songmp3", song);
    testing::WriteBytes(sandbox_.Data() / "song.bin", song);
    std::vector<std::string> names{"songmp3"};
    if (files::WriteTypeCreator((sandbox_.Data() / "song.bin").string(), {FourCC("MP3 "), FourCC("TVOD")})
            .ok())
        names.push_back("song.bin");
    for (const std::string& name : names) {
        EXPECT_EQ(Metadata(name), "Name: Title\r") << name;
        EXPECT_EQ(LastError(), "$0:") << name;
        EXPECT_EQ(Metadata(name, " ; \"Composer\""), "") << name;
        EXPECT_EQ(LastError(), "$-5240:Vell_GetMetadataOld: The specified tag was not found.") << name;
    }
    // Without either, the sound is no MP3 to the older path: the image path answers.
    testing::WriteBytes(sandbox_.Data() / "song.dat", song);
    EXPECT_EQ(Metadata("song.dat"), "$-2005:Could not find QT importer for this type.");
}

} // namespace
} // namespace vell::bodies
