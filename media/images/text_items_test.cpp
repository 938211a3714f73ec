// The text items each codec reads: from files ImageMagick wrote (identify confirms what they hold), from
// PNG text chunks of every kind built byte by byte, and from damaged or oversized data.
#include "media/images/image_formats.h"
#include "media/images/image_importer.h"
#include "media/images/image_test_support.h"
#include "media/images/text_items.h"

#include <algorithm>
#include <cstring>
#include <ostream>

namespace vell::images {
namespace {

using namespace vell::images::testing;

struct Item {
    FourCC type;
    std::string text;
    friend bool operator==(const Item&, const Item&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Item& item) {
        return out << item.type.Text() << "=" << item.text;
    }
};

std::vector<Item> ItemsOf(const Bytes& data) {
    Result<ImageImporter> importer = ImageImporter::Open(data);
    EXPECT_TRUE(importer.ok());
    std::vector<Item> items;
    if (importer.ok())
        for (const TextItem& item : importer->TextItems())
            items.push_back({item.type, item.text});
    return items;
}

struct WrittenCase {
    const char* extension;
    std::vector<Item> items;
};
// The cases are named in a failure's report.
void PrintTo(const WrittenCase& c, std::ostream* out) {
    *out << c.extension;
}

class TextItemsWritten : public ::testing::TestWithParam<WrittenCase> {};

TEST_P(TextItemsWritten, AreReadFromWhatImageMagickWrote) {
    TempDir dir;
    const std::string path = dir / (std::string("in.") + GetParam().extension);
    Tool({kConvert, "-size", "8x8", "xc:red", "-set", "Title", "Hello", "-set", "comment", "note \xC3\xA9",
          path});
    // identify sees the comment wherever the format kept it.
    ASSERT_EQ(Identify(path, "%c"), GetParam().items.empty() ? "" : "note \xC3\xA9");
    EXPECT_EQ(ItemsOf(ReadBytes(path)), GetParam().items);
}

INSTANTIATE_TEST_SUITE_P(Formats, TextItemsWritten,
                         ::testing::Values(
                             // ImageMagick's own date items are no user data; its comment precedes the title.
                             WrittenCase{"png", {{kItemComment, "note \xC3\xA9"}, {kItemName, "Hello"}}},
                             WrittenCase{"jpg", {{kItemComment, "note \xC3\xA9"}}},
                             WrittenCase{"gif", {{kItemComment, "note \xC3\xA9"}}},
                             WrittenCase{"tif", {{kItemDescription, "note \xC3\xA9"}}},
                             WrittenCase{"bmp", {}}),
                         [](const auto& param) { return std::string(param.param.extension); });

TEST(TextItemsOfPng, EveryTextChunkKindIsReadAndWhatCannotBeIsLeftOut) {
    const Bytes chunks =
        PngChunk("tEXt", Bytes() + std::string_view("Comment\0one", 11)) +
        PngChunk("zTXt", Bytes() + std::string_view("author\0\0", 8) + Deflate("Ann")) +
        PngChunk("iTXt", Bytes() + std::string_view("Description\0\1\0de\0Beschreibung\0", 30) +
                             Deflate("\xE6\x97\xA5")) +
        PngChunk("iTXt", Bytes() + std::string_view("Title\0\0\0\0\0Caf\xC3\xA9", 15)) +
        PngChunk("tEXt", Bytes() + std::string_view("Comment\0two\0three", 17)) +
        // Not items: a private keyword, a text without its keyword's end, a compression
        // method that does not exist and damaged compressed text.
        PngChunk("tEXt", Bytes() + std::string_view("date:create\0x", 13)) +
        PngChunk("tEXt", Bytes() + std::string_view("Comment")) +
        PngChunk("iTXt", Bytes() + std::string_view("Title\0\1\1\0\0", 10) + Deflate("x")) +
        PngChunk("zTXt", Bytes() + std::string_view("Author\0\0garbage", 15));
    EXPECT_EQ(ItemsOf(PngWithChunks(chunks)), (std::vector<Item>{{kItemComment, "one"},
                                                                 {kItemAuthor, "Ann"},
                                                                 {kItemDescription, "\xE6\x97\xA5"},
                                                                 {kItemName, "Caf\xC3\xA9"},
                                                                 {kItemComment, "two"}}));
}

TEST(TextItemsOfPng, SizesTakenFromTheDataAreBounded) {
    // A text that inflates beyond the limit is cut there, not inflated whole.
    const Bytes big =
        PngChunk("zTXt", Bytes() + std::string_view("Comment\0\0", 9) + Deflate(std::string(1 << 24, 'a')));
    std::vector<Item> items = ItemsOf(PngWithChunks(big));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].text, std::string(kMaxTextItemBytes, 'a'));

    // A chunk whose length runs past the data ends the walk; what came before it stays.
    Bytes cut = PngChunk("tEXt", Bytes() + std::string_view("Title\0first", 11)) +
                PngChunk("tEXt", Bytes() + std::string_view("Title\0second", 12));
    StoreBigEndian<uint32_t>(cut.data() + cut.size() - 24, 0x7FFFFFF0);
    EXPECT_EQ(ItemsOf(PngWithChunks(cut)), (std::vector<Item>{{kItemName, "first"}}));
}

TEST(TextItemsOfJpeg, DamagedSectionsEndTheWalk) {
    TempDir dir;
    Tool({kConvert, "-size", "8x8", "xc:red", "-set", "comment", "kept", dir / "in.jpg"});
    Bytes jpeg = ReadBytes(dir / "in.jpg");
    ASSERT_EQ(ItemsOf(jpeg), (std::vector<Item>{{kItemComment, "kept"}}));
    // A comment section that claims more bytes than there are is no item.
    const uint8_t marker[] = {0xFF, 0xFE};
    const auto comment = std::search(jpeg.begin(), jpeg.end(), std::begin(marker), std::end(marker));
    ASSERT_NE(comment, jpeg.end());
    EXPECT_EQ(ItemsOf(Bytes(jpeg.begin(), comment) + Bytes{0xFF, 0xFE, 0xFF, 0xFF, 'a', 'b'}),
              std::vector<Item>{});
}

} // namespace
} // namespace vell::images
