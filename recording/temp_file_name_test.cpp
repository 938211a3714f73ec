#include "recording/temp_file_name.h"

#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

namespace vell::recording {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;

class TempFileName : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "tempnameXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder_ = pattern;
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path folder_;
};

TEST_F(TempFileName, ReplacesTheTemplatesXsAndKeepsTheFolder) {
    // An X in the folder's name stays: the name goes into the folder that TMPDIR names.
    const fs::path folder = folder_ / "X-files";
    fs::create_directory(folder);
    ScopedEnv tmpdir("TMPDIR", folder.c_str());
    std::set<std::string> names;
    for (int i = 0; i < 20; ++i) {
        const auto path = MakeTempFileName("rec-XXXXXXXX.aif");
        ASSERT_TRUE(path);
        const fs::path made(*path);
        EXPECT_EQ(made.parent_path(), folder);
        const std::string name = made.filename().string();
        ASSERT_EQ(name.size(), std::string("rec-XXXXXXXX.aif").size());
        EXPECT_EQ(name.substr(0, 4), "rec-");
        EXPECT_EQ(name.substr(12), ".aif");
        EXPECT_EQ(name.substr(4, 8).find_first_not_of(
                      "0123456789qwertyuioplkjhgfdsazxcvbnmQWERTYUIOPLKJHGFDSAZXCVBNM_-"),
                  std::string::npos);
        EXPECT_FALSE(fs::exists(made));
        names.insert(name);
    }
    EXPECT_GT(names.size(), 15u);
}

TEST_F(TempFileName, AddsTheSeparatorAndFallsBackOnVarTmp) {
    {
        ScopedEnv tmpdir("TMPDIR", (folder_.string() + "/").c_str());
        EXPECT_EQ(MakeTempFileName("plain"), folder_.string() + "/plain");
    }
    ScopedEnv tmpdir("TMPDIR", nullptr);
    const auto path = MakeTempFileName("vellarion-test-XXXXXXXXXXXX");
    ASSERT_TRUE(path);
    EXPECT_EQ(path->rfind("/var/tmp/vellarion-test-", 0), 0u);
}

TEST_F(TempFileName, GivesUpInsteadOfLooping) {
    ScopedEnv tmpdir("TMPDIR", folder_.c_str());
    // A template without an X names one file: when it exists there is no name to give.
    std::ofstream(folder_ / "taken") << "x";
    EXPECT_FALSE(MakeTempFileName("taken"));
    // A dangling link counts as an existing name.
    fs::create_symlink(folder_ / "nowhere", folder_ / "link");
    EXPECT_FALSE(MakeTempFileName("link"));
    // A folder that cannot be searched, and a path over 1023 characters.
    std::ofstream(folder_ / "file") << "x";
    {
        ScopedEnv notAFolder("TMPDIR", (folder_ / "file").c_str());
        EXPECT_FALSE(MakeTempFileName("XXXX"));
    }
    EXPECT_FALSE(MakeTempFileName(std::string(1024, 'a')));
}

} // namespace
} // namespace vell::recording
