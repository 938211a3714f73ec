/*
 * Runs the Windows log against a folder named with a random number under the system temporary
 * folder, with TMP pointing at it so the log's temporary-folder lookup lands there. The tests
 * check the line shape with a decimal thread number, the refusal of names holding separators, a
 * drive-stream colon or "..", and that a file above the POSIX restart size is still appended to.
 * TearDown closes the log before restoring TMP and removing the folder.
 */
#include "core/log/log.h"

#include "testing/scoped_env.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>

namespace vell {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// Each test logs into its own temporary folder.
class WindowsLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("vell-log-" + std::to_string(std::random_device()()));
        ASSERT_TRUE(fs::create_directory(folder_));
        // GetTempPathW consults TMP first, so the log file lands in this folder.
        temporary_.emplace("TMP", folder_.string().c_str());
        LogSetMask(kLogInitialMask);
    }
    void TearDown() override {
        LogClose();
        temporary_.reset();
        fs::remove_all(folder_);
    }

    fs::path folder_;
    std::optional<testing::ScopedEnv> temporary_;
};

TEST_F(WindowsLogTest, WritesLinesWithTheThreadNumberIntoTheTemporaryFolder) {
    ASSERT_TRUE(LogOpen("Test"));
    EXPECT_EQ(fs::path(LogFilePath("Test")), folder_ / "Test.log");
    LogPrintf(0, "hello %d", 5);
    LogClose();
    std::string text = ReadFile(folder_ / "Test.log");
    ASSERT_GT(text.size(), 15u);
    // The first 15 characters are the time field.
    std::string rest = text.substr(15);
    ASSERT_EQ(rest.rfind(" Test[", 0), 0u) << text;
    size_t close = rest.find("]: ");
    ASSERT_NE(close, std::string::npos) << text;
    // Skips the 6 characters of " Test[" and keeps the decimal thread id up to "]: ".
    std::string thread = rest.substr(6, close - 6);
    EXPECT_FALSE(thread.empty());
    EXPECT_EQ(thread.find_first_not_of("0123456789"), std::string::npos) << text;
    EXPECT_EQ(rest.substr(close), "]: hello 5\r\n");
}

TEST_F(WindowsLogTest, RefusesNamesThatAreNotFileNames) {
    // Each name holds "..", a "\\", a "/" or a ":", so each gives no path and the log stays
    // closed.
    for (const char* name : {"..", "..\\escape", "a/b", "c:stream"}) {
        EXPECT_EQ(LogFilePath(name), "") << name;
        EXPECT_FALSE(LogOpen(name)) << name;
    }
    EXPECT_EQ(fs::path(LogFilePath(nullptr)), folder_ / "application.log");
}

TEST_F(WindowsLogTest, ALargeFileIsAppendedTo) {
    // One byte over the POSIX restart size, yet the old contents must survive in front of the new
    // line.
    const std::string old(kLogRestartSize + 1, 'o');
    std::ofstream(folder_ / "Test.log", std::ios::binary) << old;
    ASSERT_TRUE(LogOpen("Test"));
    LogWrite("more");
    LogClose();
    std::string text = ReadFile(folder_ / "Test.log");
    EXPECT_EQ(text.substr(0, old.size()), old);
    EXPECT_NE(text.find("]: more\r\n", old.size()), std::string::npos);
}

} // namespace
} // namespace vell
