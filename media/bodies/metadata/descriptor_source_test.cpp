#include "media/bodies/metadata/descriptor_source.h"

#include "base/file_access.h"
#include "testing/media_test_fixtures.h"

#include <gtest/gtest.h>

#include <string>

namespace vell::bodies {
namespace {

using namespace vell::testing;

std::string ReadAt(DescriptorSource& source, uint64_t offset, size_t count) {
    std::string bytes(count, '\0');
    bytes.resize(source.ReadAt(offset, std::span(reinterpret_cast<uint8_t*>(bytes.data()), count)));
    return bytes;
}

// Reads at any offset stop at the end of the file; a source that took its descriptor reads nothing once
// closed, one that borrows it leaves it open.
TEST(DescriptorSource, ReadsAtOffsetsAndClosesOnlyWhatItTook) {
    TemporaryFolder folder;
    const std::string path = (folder / "data").string();
    WriteBytes(path, ToBytes("0123456789"));
    DescriptorSource owned(UniqueFd(OpenPath(path, O_RDONLY)));
    EXPECT_EQ(owned.Size(), 10u);
    EXPECT_EQ(ReadAt(owned, 0, 4), "0123");
    EXPECT_EQ(ReadAt(owned, 7, 10), "789");
    EXPECT_EQ(ReadAt(owned, 12, 2), "");
    owned.Close();
    EXPECT_EQ(ReadAt(owned, 0, 4), "");

    UniqueFd kept(OpenPath(path, O_RDONLY));
    DescriptorSource borrowed(kept.Get());
    EXPECT_EQ(ReadAt(borrowed, 2, 3), "234");
    borrowed.Close();
    EXPECT_EQ(ReadAt(borrowed, 2, 3), "234");
    EXPECT_EQ(DescriptorSource(-1).Size(), 0u);
}

} // namespace
} // namespace vell::bodies
