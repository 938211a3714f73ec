/*
 * Exercises the JPEG section reader and writer on byte strings built here or by the test fixtures,
 * and checks each result through the section markers, data sizes and saved bytes. Loading and
 * saving are checked to round-trip exactly, including files cut before their EOI. Malformed input
 * must stop loading at the damaged section while keeping the sections before it. EXIF APP1
 * sections must go through libexif, while other APP1 sections keep their bytes. Saving to a file
 * must keep the file's permissions, leave no temporary file behind, and leave the old file
 * unchanged when writing fails.
 */
#include "media/bodies/metadata/jpeg_data.h"

#include "media/bodies/metadata/exif_dump.h"
#include "testing/media_test_fixtures.h"

#include <gtest/gtest.h>

#include <libexif/exif-content.h>
#include <libexif/exif-entry.h>
#include <sys/stat.h>

namespace vell::bodies {
namespace {

using testing::Bytes;

// FF D8, an APP0 of 14 data bytes, an SOS of 6 data bytes, 100 bytes of scan data, FF D9.
Bytes SmallJpeg() {
    // The APP0 length 0x0010 is 16 and counts its own two bytes, so 14 data bytes follow; the
    // whole file is 2 + 4 + 14 + 4 + 6 + 100 + 2 = 132 bytes.
    Bytes bytes{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
    for (int i = 0; i < 14; ++i)
        bytes.push_back(uint8_t('a' + i));
    // The SOS length 0x0008 leaves 8 - 2 = 6 data bytes.
    bytes = testing::operator+(bytes, Bytes{0xFF, 0xDA, 0x00, 0x08, 1, 2, 3, 4, 5, 6});
    // The scan bytes 0 to 99 contain no 0xFF, so the scan runs until the closing FF D9.
    for (int i = 0; i < 100; ++i)
        bytes.push_back(uint8_t(i));
    bytes.push_back(0xFF);
    bytes.push_back(0xD9);
    return bytes;
}

// Lists the marker byte of each section in order; the scan data has no entry because it is not a
// section.
std::vector<uint8_t> Markers(const JPEGData& data) {
    std::vector<uint8_t> markers;
    for (const JPEGSection& s : data.sections)
        markers.push_back(s.marker);
    return markers;
}

// An exact byte match means the saver rebuilds each length from the data size (14 + 2 = 16 for the
// APP0) and writes the scan data between the SOS and the EOI.
TEST(JPEGData, SectionsLoadAndSaveBackToTheSameBytes) {
    const Bytes bytes = SmallJpeg();
    auto data = JPEGDataNewFromData(bytes.data(), bytes.size());
    ASSERT_TRUE(data);
    EXPECT_EQ(Markers(*data), (std::vector<uint8_t>{0xD8, 0xE0, 0xDA, 0xD9}));
    EXPECT_EQ(data->sections[1].data.size(), 14u);
    EXPECT_EQ(data->sections[2].data.size(), 6u);
    EXPECT_EQ(data->scanData.size(), 100u);
    Bytes saved;
    ASSERT_TRUE(JPEGDataSaveData(*data, saved));
    EXPECT_EQ(saved, bytes);
}

TEST(JPEGData, FillBytesBeforeAMarkerAreSkippedUpToSeven) {
    // Four 0xFF bytes before D8 still load as SOI and EOI; with eight 0xFF bytes in a row the
    // limit is reached and nothing loads, not even the SOI.
    Bytes threeFill{0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xFF, 0xD9};
    auto data = JPEGDataNewFromData(threeFill.data(), threeFill.size());
    EXPECT_EQ(Markers(*data), (std::vector<uint8_t>{0xD8, 0xD9}));

    Bytes eightFF(8, 0xFF);
    eightFF.push_back(0xD8);
    data = JPEGDataNewFromData(eightFF.data(), eightFF.size());
    EXPECT_TRUE(data->sections.empty());
}

TEST(JPEGData, MalformedFilesStopLoadingWithoutReadingPastTheEnd) {
    const Bytes whole = SmallJpeg();
    // For "cut inside the scan", the first 60 bytes hold the SOI (2), the APP0 (18) and the SOS
    // (10), plus 30 scan bytes, so the three sections survive. "length below 2" uses a length that
    // cannot count its own two bytes. "section past the end" claims 14 data bytes but supplies
    // only 2.
    struct Case {
        const char* name;
        Bytes bytes;
        std::vector<uint8_t> markers;
    } cases[] = {
        {"empty", {}, {}},
        {"marker below 0xC0", {0xFF, 0xD8, 0xFF, 0x10}, {0xD8}},
        {"length cut off", {0xFF, 0xD8, 0xFF, 0xE0, 0x00}, {0xD8}},
        {"length below 2", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x01, 0, 0}, {0xD8}},
        {"section past the end", {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 1, 2}, {0xD8}},
        {"only fill bytes", {0xFF, 0xFF, 0xFF}, {}},
        {"cut inside the scan", Bytes(whole.begin(), whole.begin() + 60), {0xD8, 0xE0, 0xDA}},
    };
    for (const Case& c : cases) {
        // A record comes back even for empty input, so the dereference in Markers is valid in
        // every case.
        auto data = JPEGDataNewFromData(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(Markers(*data), c.markers) << c.name;
    }
}

TEST(JPEGData, AFileWithoutItsEndKeepsEveryScanByte) {
    const Bytes whole = SmallJpeg();
    const Bytes cut(whole.begin(), whole.end() - 2); // no EOI
    // With no FF D9, the scan data runs to the end of the input, and the saver writes no EOI of
    // its own.
    auto data = JPEGDataNewFromData(cut.data(), cut.size());
    Bytes saved;
    ASSERT_TRUE(JPEGDataSaveData(*data, saved));
    EXPECT_EQ(saved, cut);
}

// The table starts at 0xC0, so 0xBF gets null; 0xD7 has a row even though 0xD0 does not.
TEST(JPEGData, MarkerTable) {
    EXPECT_STREQ(JPEGMarkerName(0xD8), "SOI");
    EXPECT_STREQ(JPEGMarkerDescription(0xC9), "Encoding (extended sequential, arithmetic)");
    EXPECT_STREQ(JPEGMarkerDescription(0xD7), "Restart 7");
    EXPECT_STREQ(JPEGMarkerName(0xEF), "APP15");
    EXPECT_STREQ(JPEGMarkerDescription(0xFD), "Extension 13");
    EXPECT_STREQ(JPEGMarkerName(0xFE), "COM");
    EXPECT_EQ(JPEGMarkerName(0xD0), nullptr); // no row for RST0
    EXPECT_EQ(JPEGMarkerDescription(0xC0 - 1), nullptr);
}

// After the save the two files are compared by markers, scan data and the Make value rather than
// byte for byte, because the EXIF section is rewritten by libexif.
TEST(JPEGData, ExifIsParsedAndWrittenBackThroughLibexif) {
    const Bytes exif = testing::MakeExif("Vellarion Camera", "Model 7");
    const Bytes jpeg = testing::MakeJpeg(8, 8, &exif);
    auto data = JPEGDataNewFromData(jpeg.data(), jpeg.size());
    ASSERT_GE(data->sections.size(), 2u);
    EXPECT_EQ(data->sections[1].marker, kJPEGMarkerAPP1);
    ExifDataPtr parsed = JPEGDataGetExifData(*data);
    ASSERT_TRUE(parsed);
    char value[64];
    // The Make tag sits in libexif's IFD 0.
    ExifEntry* make = exif_content_get_entry(parsed->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
    ASSERT_NE(make, nullptr);
    EXPECT_STREQ(exif_entry_get_value(make, value, sizeof value), "Vellarion Camera");

    Bytes saved;
    ASSERT_TRUE(JPEGDataSaveData(*data, saved));
    auto reloaded = JPEGDataNewFromData(saved.data(), saved.size());
    EXPECT_EQ(Markers(*reloaded), Markers(*data));
    EXPECT_EQ(reloaded->scanData, data->scanData);
    ExifDataPtr again = JPEGDataGetExifData(*reloaded);
    ASSERT_TRUE(again);
    make = exif_content_get_entry(again->ifd[EXIF_IFD_0], EXIF_TAG_MAKE);
    ASSERT_NE(make, nullptr);
    EXPECT_STREQ(exif_entry_get_value(make, value, sizeof value), "Vellarion Camera");
}

TEST(JPEGData, AnApp1WithoutExifIsKeptAsItsBytes) {
    // The APP1 payload is a namespace string, a NUL and an XML packet rather than EXIF. The high
    // length byte is 0 because the payload plus 2 fits in one byte.
    Bytes xmp = testing::ToBytes("http://ns.adobe.com/xap/1.0/");
    xmp.push_back(0);
    xmp = testing::operator+(xmp, testing::ToBytes("<x:xmpmeta/>"));
    Bytes jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0, uint8_t(xmp.size() + 2)};
    jpeg = testing::operator+(jpeg, xmp);
    jpeg = testing::operator+(jpeg, Bytes{0xFF, 0xD9});
    auto data = JPEGDataNewFromData(jpeg.data(), jpeg.size());
    EXPECT_FALSE(JPEGDataGetExifData(*data));
    Bytes saved;
    ASSERT_TRUE(JPEGDataSaveData(*data, saved));
    // An equal result shows that this APP1 is kept as its raw bytes.
    EXPECT_EQ(saved, jpeg);
}

TEST(JPEGData, SetExifDataReplacesOrInsertsAfterTheStart) {
    // MakeJpeg without EXIF puts an APP0 second. The first set inserts an APP1 at index 1, and the
    // second replaces that section's data without adding another one.
    const Bytes jfif = testing::MakeJpeg(8, 8);
    auto data = JPEGDataNewFromData(jfif.data(), jfif.size());
    ASSERT_EQ(data->sections[1].marker, kJPEGMarkerAPP0);
    const size_t count = data->sections.size();
    ExifDataPtr exif(exif_data_new());
    JPEGDataSetExifData(*data, exif.get());
    ASSERT_EQ(data->sections.size(), count + 1);
    EXPECT_EQ(data->sections[1].marker, kJPEGMarkerAPP1);
    // The pointers are equal, so the record holds the same libexif object rather than a copy.
    EXPECT_EQ(JPEGDataGetExifData(*data).get(), exif.get());

    ExifDataPtr other(exif_data_new());
    JPEGDataSetExifData(*data, other.get());
    EXPECT_EQ(data->sections.size(), count + 1);
    EXPECT_EQ(JPEGDataGetExifData(*data).get(), other.get());
}

// A mode of 0640 after the save shows the permissions carry over through the rename, and a single
// directory entry shows the temporary file is gone.
TEST(JPEGData, SavingAFileReplacesItWholeAndKeepsItsPermissions) {
    testing::TemporaryFolder folder;
    const auto path = folder / "photo.jpg";
    const Bytes jfif = testing::MakeJpeg(8, 8);
    testing::WriteBytes(path, jfif);
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    auto data = JPEGDataNewFromFile(path);
    ASSERT_EQ(data->sections.size() > 2, true);
    ExifDataPtr exif(exif_data_new());
    JPEGDataSetExifData(*data, exif.get());
    ASSERT_TRUE(JPEGDataSaveFile(*data, path));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    auto reloaded = JPEGDataNewFromFile(path);
    EXPECT_TRUE(JPEGDataGetExifData(*reloaded));
    EXPECT_EQ(reloaded->scanData, data->scanData);
    // Nothing but the file is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(JPEGData, AFailedSaveLeavesTheOldFileWhole) {
    testing::TemporaryFolder folder;
    const auto path = folder / "photo.jpg";
    const Bytes jfif = testing::MakeJpeg(8, 8);
    testing::WriteBytes(path, jfif);
    auto data = JPEGDataNewFromFile(path);
    // 70000 bytes exceed the 65533 data bytes that a 16-bit length (65535 minus its own 2) can
    // count.
    data->sections[1].data.assign(70000, 0); // longer than a section can be
    EXPECT_FALSE(JPEGDataSaveFile(*data, path));
    EXPECT_EQ(testing::ReadBytes(path), jfif);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
}

TEST(JPEGData, FilesThatCannotBeReadLeaveTheRecordEmpty) {
    testing::TemporaryFolder folder;
    // SmallJpeg is loaded first, so the empty sections after the failed file load show that a
    // failure clears the earlier contents.
    auto data = JPEGDataNewFromData(nullptr, 0);
    const Bytes bytes = SmallJpeg();
    JPEGDataLoadData(*data, bytes.data(), bytes.size());
    EXPECT_FALSE(JPEGDataLoadFile(*data, (folder / "missing.jpg").string()));
    EXPECT_TRUE(data->sections.empty());
    EXPECT_FALSE(JPEGDataLoadFile(*data, folder.path().string())); // a folder
    // Opening a FIFO for reading would block until a writer appears, so the load has to reject it
    // by its file type before reading.
    ASSERT_EQ(mkfifo((folder / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(JPEGDataLoadFile(*data, (folder / "fifo").string())); // never waits on a FIFO
}

// The dump text is cleared before and after each test so that no test sees another's output.
class JPEGDump : public ::testing::Test {
protected:
    void SetUp() override { ExifDumpClear(); }
    void TearDown() override { ExifDumpClear(); }
};

TEST_F(JPEGDump, AJfifFileReportsItsApp0Size) {
    const Bytes jfif = testing::MakeJpeg(8, 8);
    auto data = JPEGDataNewFromData(jfif.data(), jfif.size());
    JPEGDataDump(*data);
    // The dump describes the second section, here the 14-byte APP0, and ends each line with a
    // carriage return.
    EXPECT_EQ(ExifDumpText(), "  Size: 14\r  Unknown content.\r");
}

TEST_F(JPEGDump, AnExifFileGivesLibexifsDumpWithCarriageReturns) {
    const Bytes exif = testing::MakeExif("Vellarion Camera", "Model 7");
    const Bytes jpeg = testing::MakeJpeg(8, 8, &exif);
    auto data = JPEGDataNewFromData(jpeg.data(), jpeg.size());
    JPEGDataDump(*data);
    const std::string text = ExifDumpText();
    // rfind from position 0 is a starts-with test.
    EXPECT_EQ(text.rfind("Dumping IFD '0'...\rDumping exif content (", 0), 0u) << text;
    // The 17 components are the 16-character make plus its terminating NUL.
    EXPECT_NE(text.find("  Tag: 0x10f ('Make')\r    Format: 2 ('ASCII')\r    Components: 17\r"
                        "    Size: 17\r    Value: Vellarion Camera\r"),
              std::string::npos)
        << text;
    // Every newline from libexif's dump has been turned into a carriage return.
    EXPECT_EQ(text.find('\n'), std::string::npos);
}

} // namespace
} // namespace vell::bodies
