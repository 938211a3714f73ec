// What the file functions' writers leave in a folder when their process is ended half-way, as a kill
// ends it: nothing, or (a folder being copied) nothing once the same operation runs there again.
#include "files/containers/file_bytes.h"
#include "files/operations/file_manager.h"
#include "files/operations/file_update.h"
#include "testing/file_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace vell::files {
namespace {

namespace fs = std::filesystem;
using testing::Listing;
using testing::ReadFile;
using testing::WriteFile;

constexpr rlim_t kWrittenBeforeTheEnd = 1 << 20;
const std::string kLarge(4 << 20, 'L');

std::span<const uint8_t> Span(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

TEST(KilledWriters, LeaveNothingInTheFolder) {
    testing::Sandbox box;
    const fs::path sources = box.Root() / "sources";
    fs::create_directories(sources / "tree");
    WriteFile(sources / "large.bin", kLarge);
    WriteFile(sources / "tree" / "large.bin", kLarge);
    WriteFile(sources / "small.txt", "small");

    const struct {
        const char* name;
        std::function<void(const fs::path& folder)> write; // ended half-way
        std::function<void(const fs::path& folder)> next;  // the same operation again, to completion
        const char* left;
    } cases[] = {
        {"a copied file",
         [&](const fs::path& folder) {
             (void)FileManagerCopyItem((sources / "large.bin").string(), folder.string(), true, false,
                                       nullptr);
         },
         nullptr, ""},
        {"a copied folder",
         [&](const fs::path& folder) {
             (void)FileManagerCopyItem((sources / "tree").string(), folder.string(), true, false, nullptr);
         },
         [&](const fs::path& folder) {
             (void)FileManagerCopyItem((sources / "small.txt").string(), folder.string(), true, false,
                                       nullptr);
         },
         "small.txt"},
        {"an exported file",
         [&](const fs::path& folder) {
             (void)WriteFileAtomically(folder.string(), "export.bin", Span(kLarge).data(), kLarge.size(),
                                       false);
         },
         nullptr, ""},
        {"a tag that grows",
         [&](const fs::path& folder) {
             FileUpdate update;
             const std::string head = "a longer head";
             if (update.Open((folder / "song.mp3").string()).ok())
                 (void)update.Write({FilePiece::Bytes(Span(head)), FilePiece::Range(4, update.Size())});
         },
         nullptr, "song.mp3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = box.Root() / c.name;
        fs::create_directories(folder);
        if (std::string(c.left) == "song.mp3")
            WriteFile(folder / "song.mp3", std::string(kLarge.size() / 2, 'S'));
        ASSERT_TRUE(testing::RunUntilEndedHalfWay(kWrittenBeforeTheEnd, [&] { c.write(folder); }));
        if (c.next)
            c.next(folder);
        EXPECT_EQ(Listing(folder), c.left);
    }
    EXPECT_EQ(ReadFile(box.Root() / "a tag that grows" / "song.mp3"), std::string(kLarge.size() / 2, 'S'));
}

} // namespace
} // namespace vell::files
