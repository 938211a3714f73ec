/*
 * Tests the EXIF dump against libexif's own standard-output dump and checks the 500-byte piece
 * cut, the 2999-character limit and UTF-8-safe cuts. The fixture clears the shared process-wide
 * text before and after each test, so no test sees another's output.
 */
#include "media/bodies/metadata/exif_dump.h"

#include "testing/media_test_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace vell::bodies {
namespace {

class ExifDump : public ::testing::Test {
protected:
    void SetUp() override { ExifDumpClear(); }
    void TearDown() override { ExifDumpClear(); }
};

// What libexif's own dump prints on the standard output.
std::string LibexifDump(ExifData* data) {
    testing::TemporaryFolder folder;
    const std::string path = (folder / "stdout.txt").string();
    // Flushing first keeps earlier buffered output out of the capture file.
    fflush(stdout);
    // The saved duplicate lets stdout be put back after it is redirected to the file.
    const int saved = dup(STDOUT_FILENO);
    FILE* capture = fopen(path.c_str(), "w");
    dup2(fileno(capture), STDOUT_FILENO);
    exif_data_dump(data);
    fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    fclose(capture);
    const testing::Bytes bytes = testing::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

TEST_F(ExifDump, TheTextMatchesLibexifsOwnDumpLineForLine) {
    const testing::Bytes bytes = testing::MakeExif("Maker", "Model");
    ExifData* data = exif_data_new_from_data(bytes.data(), static_cast<unsigned int>(bytes.size()));
    ASSERT_NE(data, nullptr);
    std::string expected = LibexifDump(data);
    // The expected text gets the same line-feed replacement and 2999-character limit as the dump.
    std::replace(expected.begin(), expected.end(), '\n', '\r');
    expected.resize(std::min<size_t>(expected.size(), kExifDumpTextSize - 2));
    ExifDataDumpText(data);
    EXPECT_EQ(ExifDumpText(), expected);
    // Keeps the test from passing when both texts are empty or trivially short.
    EXPECT_GT(expected.size(), 200u);
    exif_data_unref(data);
}

TEST_F(ExifDump, PiecesAreCutAtFiveHundredBytesAndTheTextAt2999) {
    const std::string long_(600, 'x');
    ExifDumpPrintf("%s\n", long_.c_str());
    // 601 characters are clamped to 499 bytes, which also drops the line feed.
    EXPECT_EQ(ExifDumpText(), std::string(499, 'x'));
    for (int i = 0; i < 10; ++i)
        ExifDumpPrintf("%s", long_.c_str());
    // Ten more 499-byte pieces would exceed the limit; the text stops at 2999.
    EXPECT_EQ(ExifDumpText().size(), 2999u);
    ExifDumpClear();
    EXPECT_EQ(ExifDumpText(), "");
}

TEST_F(ExifDump, ACutNeverSplitsAUtf8Character) {
    std::string text(498, 'a');
    text += "\xC3\xA9"; // é across the 500-byte limit
    ExifDumpPrintf("%s", text.c_str());
    // The é's first byte would be the 499th byte kept, so the cut falls before it and leaves 498
    // bytes.
    EXPECT_EQ(ExifDumpText(), std::string(498, 'a'));
}

} // namespace
} // namespace vell::bodies
