/*
 * Tests the file-container functions against real files in a per-process temporary folder. The
 * platform-specific expectations (reference texts and items that are not plain files) come from
 * PlatformReferenceCases and NonPlainFiles, defined in the POSIX or Windows test file, so the same
 * tests run on either platform. The other tests call the functions directly on byte vectors built
 * in memory.
 */
#include "exprenv/file_containers.h"

#include <gtest/gtest.h>

#include "base/environment.h"
#include "exprenv/host_paths.h"
#include "exprenv/host_paths_test_cases.h"
#include "testing/calc_test_support.h"
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace hostapi::calc {
namespace {

namespace fs = std::filesystem;

// One extension case: a file name and the four-character stream type expected for it.
struct TypeCase {
    const char* name;
    const char* type;
};

// Gives each parameterised case a readable name in test output instead of a raw byte dump.
void PrintTo(const TypeCase& c, std::ostream* out) {
    *out << hostapi::testing_support::CaseName(c.name);
}

class StreamTypes : public testing::TestWithParam<TypeCase> {};

TEST_P(StreamTypes, FollowTheExtension) {
    EXPECT_EQ(StreamTypeForName(GetParam().name).Text(), GetParam().type) << GetParam().name;
}

// Upper- and mixed-case extensions map like lower case. Only the last extension counts
// ("a.jpg.txt" is "FILE"). A trailing dot gives "FILE", while ".png" with an empty stem still
// counts as PNG.
INSTANTIATE_TEST_SUITE_P(
    Extensions, StreamTypes,
    testing::Values(TypeCase{"a.jpg", "JPEG"}, TypeCase{"a.JPEG", "JPEG"}, TypeCase{"a.png", "PNGf"},
                    TypeCase{"a.gif", "GIFf"}, TypeCase{"a.tif", "TIFF"}, TypeCase{"a.Tiff", "TIFF"},
                    TypeCase{"a.bmp", "BMPf"}, TypeCase{"a.pct", "PICT"}, TypeCase{"a.pict", "PICT"},
                    TypeCase{"a.jp2", "jp2 "}, TypeCase{"a.psd", "8BPS"}, TypeCase{"a.mov", "MOV "},
                    TypeCase{"a.mp4", "MPG4"}, TypeCase{"a.m4v", "MPG4"}, TypeCase{"a.mpg", "MPEG"},
                    TypeCase{"a.mpeg", "MPEG"}, TypeCase{"a.avi", "AVI "}, TypeCase{"a.wmv", "WMV "},
                    TypeCase{"a.mp3", "MP3 "}, TypeCase{"a.wav", "WAV "}, TypeCase{"a.aif", "AIFF"},
                    TypeCase{"a.aiff", "AIFF"}, TypeCase{"a.au", "AU  "}, TypeCase{"a.m4a", "M4A "},
                    TypeCase{"a.wma", "WMA "}, TypeCase{"a.snd", "snd "}, TypeCase{"a.txt", "FILE"},
                    TypeCase{"noextension", "FILE"}, TypeCase{"a.jpg.txt", "FILE"}, TypeCase{"a.", "FILE"},
                    TypeCase{".png", "PNGf"}));

// Narrows each int to a byte, so byte tables can mix character literals and hex values.
std::vector<uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<uint8_t> b;
    for (int v : values)
        b.push_back(static_cast<uint8_t>(v));
    return b;
}

// Builds a PNG header whose last eight bytes are width then height, each as four bytes with the
// most significant first. Png(640, 480) ends 00 00 02 80 00 00 01 E0, and the whole header is 24
// bytes.
std::vector<uint8_t> Png(uint32_t width, uint32_t height) {
    auto b = Bytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'});
    for (uint32_t v : {width, height})
        for (int shift = 24; shift >= 0; shift -= 8)
            b.push_back(static_cast<uint8_t>(v >> shift));
    return b;
}

// SOI, an APP0 segment, a DHT segment (not a frame), then SOF2 with height 0x01E0 and width 0x0280.
std::vector<uint8_t> Jpeg() {
    // The SOF2 marker comes after two segments that must be skipped by their length fields. The
    // width's last byte is at index 22, so cuts of 23 bytes or fewer leave the width incomplete.
    return Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x04, 0x4A, 0x46, 0xFF, 0xC4, 0x00, 0x03,
                  0x00, 0xFF, 0xFF, 0xC2, 0x00, 0x11, 0x08, 0x01, 0xE0, 0x02, 0x80, 0x03});
}

TEST(PictureSizes, ComeFromTheHeaders) {
    auto png = PictureSizeOf(vell::FourCC("PNGf"), Png(640, 480));
    ASSERT_TRUE(png);
    EXPECT_EQ(png->width, 640u);
    EXPECT_EQ(png->height, 480u);

    // A GIF's width and height are two bytes each with the low byte first: 0x20, 0x01 gives 288,
    // and 0x10, 0 gives 16.
    auto gif =
        PictureSizeOf(vell::FourCC("GIFf"), Bytes({'G', 'I', 'F', '8', '9', 'a', 0x20, 0x01, 0x10, 0}));
    ASSERT_TRUE(gif);
    EXPECT_EQ(gif->width, 288u);
    EXPECT_EQ(gif->height, 16u);

    auto jpeg = PictureSizeOf(vell::FourCC("JPEG"), Jpeg());
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(jpeg->width, 640u);
    EXPECT_EQ(jpeg->height, 480u);
}

TEST(PictureSizes, MalformedOrTruncatedHeadersGiveNone) {
    auto jpeg = Jpeg();
    for (size_t cut = 0; cut < 23; ++cut) // every cut before the width, none read beyond the end
        EXPECT_FALSE(PictureSizeOf(vell::FourCC("JPEG"), std::span(jpeg).first(cut))) << cut;
    auto png = Png(10, 10);
    // Cutting the 24-byte PNG header to 23 loses the last byte of the height.
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("PNGf"), std::span(png).first(23)));
    // A zero width is treated as no size.
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("PNGf"), Png(0, 10)));
    // The signature's version letters must be a known GIF version.
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("GIFf"), Bytes({'G', 'I', 'F', '9', '0', 'a', 1, 0, 1, 0})));
    // A start-of-scan marker before any frame header means no size can be found.
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("JPEG"), Bytes({0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0, 0})));
    // A segment length of 0 is shorter than the length field itself, so parsing stops instead of
    // looping.
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("JPEG"), Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0, 0, 0, 0})));
    EXPECT_FALSE(PictureSizeOf(vell::FourCC("TIFF"), Png(10, 10))); // only the three types
}

class FileReading : public testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id, so test processes running at the same time do
        // not share files.
        dir = fs::temp_directory_path() / ("vell_files_" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        fs::path p = dir / name;
        // The temporary stream is closed at the end of the statement, so the bytes are on disk
        // before the caller reads them.
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }

    fs::path dir;
};

// The name keeps its case and drops the folder. The type comes from the upper-case extension and
// the size from the PNG header. An empty file reads as empty bytes of type "FILE" with no picture
// size.
TEST_F(FileReading, ReadsTheWholeFileWithNameTypeAndSize) {
    auto png = Png(3, 2);
    EmbeddedFile file = ReadFileToEmbed(Write("Photo.PNG", png));
    EXPECT_EQ(file.name, "Photo.PNG");
    EXPECT_EQ(vell::FourCC(file.dataType).Text(), "PNGf");
    EXPECT_EQ(file.bytes, png);
    ASSERT_TRUE(file.size);
    EXPECT_EQ(file.size->width, 3u);

    EmbeddedFile empty = ReadFileToEmbed(Write("empty.txt", {}));
    EXPECT_TRUE(empty.bytes.empty());
    EXPECT_EQ(vell::FourCC(empty.dataType).Text(), "FILE");
    EXPECT_FALSE(empty.size);
}

TEST_F(FileReading, RefusesWhatIsNotAPlainReadableFile) {
    // A FIFO must be refused at once, which relies on the non-blocking open in ReadPlainFile.
    for (const std::string& item : NonPlainFiles(dir))
        EXPECT_THROW(ReadFileToEmbed(item), FileError) << item; // a FIFO does not wait for a writer
    EXPECT_THROW(ReadFileToEmbed(dir.string()), FileError);
    // The error for a missing file must name that file, so the caught message is searched for it.
    try {
        ReadFileToEmbed((dir / "missing.jpg").string());
        FAIL();
    } catch (const FileError& e) {
        EXPECT_NE(std::string(e.what()).find("missing.jpg"), std::string::npos) << e.what();
    }
}

// A relative name is made absolute against the current folder before the host path is written. An
// empty path, and a path holding CR (the field separator of the reference text), cannot be carried
// and throw.
TEST(ReferenceTexts, NameTheFileInThePlatformsForm) {
    for (const ReferenceCase& c : PlatformReferenceCases())
        EXPECT_EQ(ReferenceTextFor(c.path), c.expected) << c.path;
    fs::path cwd = fs::current_path();
    EXPECT_EQ(ReferenceTextFor("x.jpg"),
              std::string("size:0,0\rfile:x.jpg\r") + kFileReferenceKind + ":" + HostPathOf(cwd / "x.jpg"));
    EXPECT_THROW(ReferenceTextFor(""), FileError);
    EXPECT_THROW(ReferenceTextFor("/tmp/a\rb"), FileError);
}

TEST(ReferenceTexts, BootVolumeNameIsASetting) {
    // Passing nullptr unsets the setting, and an empty value counts as unset. The last call
    // restores the unset state for later tests.
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", nullptr);
    EXPECT_EQ(BootVolumeName(), "Linux");
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", "Macintosh HD");
    EXPECT_EQ(BootVolumeName(), "Macintosh HD");
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", "");
    EXPECT_EQ(BootVolumeName(), "Linux");
    vell::SetEnv("VELLARION_BOOT_VOLUME_NAME", nullptr);
}

} // namespace
} // namespace hostapi::calc
