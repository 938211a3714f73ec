/*
 * Tests temporary items: the per-user folder's place and mode, fresh distinct names, rejected
 * extensions, a refused symbolic link in place of the folder, loose modes being tightened, and
 * FolderOfPath. Each test works inside its own MediaFolder.
 */
#include "media/framework/temporary_items.h"

#include "base/temporary_items.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "media/testing/media_fixtures.h"

namespace vell::media {
namespace {

using testing::MediaFolder;

TEST(TemporaryItems, PrivateFolderAndFreshNames) {
    MediaFolder folder;
    Result<std::string> items = TemporaryItemsFolder();
    ASSERT_TRUE(items);
    // The folder is "vellarion-<effective uid>/TemporaryItems" under the test's folder.
    EXPECT_EQ(*items, folder / ("vellarion-" + std::to_string(geteuid())) + "/TemporaryItems");
    struct stat info {};
    ASSERT_EQ(stat(items->c_str(), &info), 0);
    // Only the owner may read, write or search the folder.
    EXPECT_EQ(info.st_mode & 07777, 0700u);
    Result<std::string> first = CreateTemporaryFile(".wav");
    Result<std::string> second = CreateTemporaryFile(".wav");
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(std::filesystem::path(*first).filename().string().rfind("temp-", 0), 0u);
    EXPECT_EQ(std::filesystem::path(*first).extension(), ".wav");
    EXPECT_TRUE(std::filesystem::exists(*first));
    // An extension holding a separator is refused before any file is made.
    EXPECT_EQ(CreateTemporaryFile("/../x").code(), err::kParamError);
}

TEST(TemporaryItems, ALinkInPlaceOfTheFolderIsRefused) {
    MediaFolder folder;
    std::filesystem::create_directory(folder / "elsewhere");
    std::filesystem::create_directory_symlink(folder / "elsewhere",
                                              folder / ("vellarion-" + std::to_string(geteuid())));
    EXPECT_FALSE(TemporaryItemsFolder());
    EXPECT_FALSE(CreateTemporaryFile(".wav"));
    // Nothing is created through the link in the folder it points to.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "elsewhere"));
}

TEST(TemporaryItems, LooseModesAreMadePrivate) {
    MediaFolder folder;
    const std::string user = folder / ("vellarion-" + std::to_string(geteuid()));
    ASSERT_EQ(mkdir(user.c_str(), 0777), 0);
    // chmod sets 0777 despite the umask, so the folder really starts loose.
    chmod(user.c_str(), 0777);
    ASSERT_TRUE(TemporaryItemsFolder());
    struct stat info {};
    ASSERT_EQ(stat(user.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

// "/a/" gives "/a" because the last slash is the trailing one.
TEST(TemporaryItems, FolderOfPath) {
    const struct {
        const char* path;
        const char* folder;
    } cases[] = {
        {"/a/b/c.mov", "/a/b"}, {"/c.mov", "/"}, {"c.mov", "."}, {"a/c.mov", "a"}, {"/a/", "/a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FolderOfPath(c.path), c.folder) << c.path;
}

} // namespace
} // namespace vell::media
