#include <gtest/gtest.h>

#include <fstream>

#include "media/framework/media_data.h"
#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

constexpr size_t kFileBytes = 600000;

// A file whose bytes differ from those of the same offsets in the file of another `seed`.
Bytes Pattern(uint8_t seed) {
    Bytes bytes(kFileBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t(i * 7 + (i >> 9) + seed);
    return bytes;
}

std::string WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path;
}

// Reads in a row, small ones served from the bytes read ahead: each gives the file's own bytes, whether it
// lies in what was read ahead, crosses its end, goes back, ends at the file's end or is large; past the
// end it is refused. Two files are read in turn, so bytes read ahead of one never answer for the other.
TEST(MediaDataReader, ReadsInARowGiveTheFilesBytes) {
    MediaFolder folder;
    const Bytes first = Pattern(0);
    const Bytes second = Pattern(101);
    Media media;
    SampleDescription d;
    d.dataRefIndex = media.AddDataRef(DataRef::File(WriteFile(folder / "first.bin", first)));
    const uint32_t ofFirst = media.AddDescription(d);
    d.dataRefIndex = media.AddDataRef(DataRef::File(WriteFile(folder / "second.bin", second)));
    const uint32_t ofSecond = media.AddDescription(d);

    struct Case {
        uint32_t description;
        uint64_t offset;
        size_t size;
        bool ok;
    };
    const Case cases[] = {
        {ofFirst, 0, 100, true},                   // the first small read
        {ofFirst, 100, 200, true},                 // what follows it
        {ofSecond, 150, 200, true},                // the same place in the other file
        {ofFirst, 262000, 500, true},              // across the end of what was read ahead
        {ofFirst, 10, 50, true},                   // back before it
        {ofFirst, kFileBytes - 100, 100, true},    // up to the file's end
        {ofFirst, kFileBytes - 50, 100, false},    // past it
        {ofFirst, kFileBytes + 10, 1, false},      // wholly past it
        {ofSecond, 300000, 40000, true},           // a large read
        {ofSecond, 300100, 16, true},              // a small one inside the large one
        {ofFirst, kFileBytes - 20000, 20000, true} // small, but only what is left of the file
    };
    MediaDataReader reader(media);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "description " << c.description << " offset " << c.offset << " size " << c.size);
        Bytes out(c.size);
        const Status read = reader.Read(c.description, c.offset, out);
        if (!c.ok) {
            EXPECT_EQ(read.code(), err::kEndOfFile);
            continue;
        }
        ASSERT_TRUE(read) << read.message();
        const Bytes& file = c.description == ofFirst ? first : second;
        EXPECT_TRUE(std::equal(out.begin(), out.end(), file.begin() + std::ptrdiff_t(c.offset)));
    }
}

} // namespace
} // namespace vell::media
