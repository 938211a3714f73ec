/*
 * Runs the POSIX log against a fresh folder made by mkdtemp, to which XDG_STATE_HOME points for
 * each test. It checks the shape of each line, the private file mode, the restart at the size
 * limit, the refusal of symbolic links, FIFOs and unusable names, the folder fallbacks, and the
 * mask arithmetic. Because the log state is process-wide, each test resets the mask and TearDown
 * closes the log and clears the shared globals.
 */
#include "core/log/log.h"

#include "testing/scoped_env.h"

#include "core/shared/globals.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
namespace {

namespace fs = std::filesystem;

using testing::ScopedEnv;

std::string ReadFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

void WriteFile(const fs::path& path, size_t size) {
    std::ofstream file(path, std::ios::binary);
    file << std::string(size, 'o');
}

// "Mon dd HH:MM:SS" with an English month and the day padded with a blank.
bool IsTimeField(const std::string& text) {
    // The match position must be a multiple of 3, so text straddling two month names is rejected.
    static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
    // 'd' stands for a digit, 'D' for a digit or a blank, and any other character must appear
    // literally.
    const std::string shape = "mmm Dd dd:dd:dd";
    size_t month = kMonths.find(text.substr(0, 3));
    if (text.size() != shape.size() || month == std::string::npos || month % 3 != 0)
        return false;
    for (size_t i = 3; i < shape.size(); ++i) {
        bool digit = text[i] >= '0' && text[i] <= '9';
        bool fits = shape[i] == 'd' ? digit : shape[i] == 'D' ? digit || text[i] == ' ' : text[i] == shape[i];
        if (!fits)
            return false;
    }
    return true;
}

// Each test logs into its own state folder.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vell-log-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder_ = pattern;
        state_ = std::make_unique<ScopedEnv>("XDG_STATE_HOME", folder_.c_str());
        // The mask is process-wide and earlier tests may have changed it.
        LogSetMask(kLogInitialMask);
    }
    void TearDown() override {
        LogClose();
        // The globals record a test installs is freed when that test ends, so it is cleared before
        // any later LogOpen reads it.
        SetSharedGlobals(nullptr);
        state_.reset();
        fs::remove_all(folder_);
    }

    fs::path LogPath() const { return folder_ / "Test.log"; }

    fs::path folder_;
    std::unique_ptr<ScopedEnv> state_;
};

TEST_F(LogTest, WritesLinesWithTimeNameAndThread) {
    ASSERT_TRUE(LogOpen("Test"));
    EXPECT_EQ(LogFilePath("Test"), LogPath().string());
    // Level 0 is enabled by the initial mask 0x7F.
    LogPrintf(0, "hello %d", 5);
    LogWrite("second");
    LogClose();
    std::string text = ReadFile(LogPath());
    ASSERT_GT(text.size(), 16u);
    EXPECT_TRUE(IsTimeField(text.substr(0, 15))) << text;
    std::string rest = text.substr(15);
    ASSERT_EQ(rest.rfind(" Test[0x", 0), 0u) << text;
    size_t close = rest.find("]: ");
    ASSERT_NE(close, std::string::npos);
    // Skips the 8 characters of " Test[0x" and requires only lowercase hex digits up to "]: ".
    EXPECT_EQ(rest.substr(8, close - 8).find_first_not_of("0123456789abcdef"), std::string::npos) << text;
    // 12 characters cover "]: hello 5" and the CR LF.
    EXPECT_EQ(rest.substr(close, 12), "]: hello 5\r\n");
    EXPECT_NE(text.find("]: second\r\n"), std::string::npos);
}

TEST_F(LogTest, TheFileIsPrivate) {
    ASSERT_TRUE(LogOpen("Test"));
    struct stat info;
    ASSERT_EQ(stat(LogPath().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(LogTest, TimeFieldPadsTheDayWithABlank) {
    std::tm moment{};
    moment.tm_mon = 4;
    moment.tm_mday = 5;
    moment.tm_hour = 7;
    moment.tm_min = 8;
    moment.tm_sec = 9;
    EXPECT_EQ(LogTimeText(moment), "May  5 07:08:09");
    moment.tm_mday = 25;
    EXPECT_EQ(LogTimeText(moment), "May 25 07:08:09");
}

TEST_F(LogTest, LongMessagesAreWrittenWhole) {
    ASSERT_TRUE(LogOpen("Test"));
    std::string message(300, 'm');
    // Both messages go through the measuring pass, so each is expected to appear whole on its own
    // line.
    std::string huge(70000, 'h');
    LogPrintf(0, "%s", message.c_str());
    LogPrintf(0, "%s", huge.c_str());
    LogClose();
    std::string text = ReadFile(LogPath());
    EXPECT_NE(text.find("]: " + message + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("]: " + huge + "\r\n"), std::string::npos);
}

TEST_F(LogTest, OpeningTakesTheMaskFromTheSharedLevel) {
    auto globals = std::make_unique<VELLARIONGLOBALS>();
    InitSharedGlobals(globals.get());
    SetSharedGlobals(globals.get());

    ASSERT_TRUE(LogOpen("Test"));
    // The test expects a freshly initialised record to give mask 1, so only level 0 gets through.
    EXPECT_EQ(LogGetMask(), 1u);
    LogPrintf(1, "level one");
    LogPrintf(0, "level zero");
    LogClose();
    std::string text = ReadFile(LogPath());
    EXPECT_EQ(text.find("level one"), std::string::npos);
    EXPECT_NE(text.find("level zero"), std::string::npos);

    globals->logLevel = 7;
    ASSERT_TRUE(LogOpen("Test"));
    EXPECT_EQ(LogGetMask(), 255u);
    globals->logLevel = 99; // out of range in the shared page: taken as 7, never a bad shift
    ASSERT_TRUE(LogOpen("Test"));
    EXPECT_EQ(LogGetMask(), 255u);
}

TEST_F(LogTest, AFileOfOneMebibyteIsAppendedToALargerOneStartedAfresh) {
    // A file of exactly kLogRestartSize bytes is not above the limit, so it is appended to; one
    // byte more is emptied.
    WriteFile(LogPath(), kLogRestartSize);
    ASSERT_TRUE(LogOpen("Test"));
    LogWrite("appended");
    LogClose();
    EXPECT_GT(fs::file_size(LogPath()), kLogRestartSize);

    WriteFile(LogPath(), kLogRestartSize + 1);
    ASSERT_TRUE(LogOpen("Test"));
    LogWrite("fresh");
    LogClose();
    std::string text = ReadFile(LogPath());
    EXPECT_LT(text.size(), 100u);
    EXPECT_NE(text.find("fresh"), std::string::npos);
}

TEST_F(LogTest, DoesNotFollowASymbolicLink) {
    fs::path target = folder_ / "precious.txt";
    // Made larger than the restart size so that a followed link would have emptied it.
    WriteFile(target, kLogRestartSize + 10);
    fs::create_symlink(target, LogPath());
    EXPECT_FALSE(LogOpen("Test"));
    LogWrite("dropped");
    EXPECT_EQ(fs::file_size(target), kLogRestartSize + 10) << "the link's target was not truncated";
    EXPECT_EQ(ReadFile(target), std::string(kLogRestartSize + 10, 'o'));
}

TEST_F(LogTest, DoesNotWaitOnAFifo) {
    ASSERT_EQ(mkfifo(LogPath().c_str(), 0600), 0);
    EXPECT_FALSE(LogOpen("Test")); // a plain open for writing would block until a reader came
}

TEST_F(LogTest, RefusesNamesThatAreNotFileNames) {
    EXPECT_EQ(LogFilePath("../escape"), "");
    EXPECT_EQ(LogFilePath(".."), "");
    EXPECT_FALSE(LogOpen("../escape"));
    // A null name falls back to "application".
    EXPECT_EQ(LogFilePath(nullptr), (folder_ / "application.log").string());
}

TEST_F(LogTest, FallsBackToHomeThenToTheTemporaryFolder) {
    // A null value unsets the variable for the guard's lifetime.
    ScopedEnv noState("XDG_STATE_HOME", nullptr);
    ScopedEnv home("HOME", folder_.c_str());
    EXPECT_EQ(LogFilePath("Test"), (folder_ / ".local/state/Test.log").string());
    struct stat info;
    ASSERT_EQ(stat((folder_ / ".local/state").c_str(), &info), 0);
    // The newly created state folder gets mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // With no state folder and no HOME, TMPDIR is used as it is, and /tmp when it too is unset.
    ScopedEnv noHome("HOME", nullptr);
    {
        ScopedEnv temporary("TMPDIR", folder_.c_str());
        EXPECT_EQ(LogFilePath("Test"), (folder_ / "Test.log").string());
    }
    ScopedEnv noTemporary("TMPDIR", nullptr);
    EXPECT_EQ(LogFilePath("Test"), "/tmp/Test.log");
}

TEST(LogMask, Operations) {
    LogSetMask(0x1FF);
    EXPECT_EQ(LogGetMask(), 255u);
    // 0x05 enables levels 0 and 2 only.
    EXPECT_EQ(LogSwapMask(0x05), 255u);
    EXPECT_TRUE(LogIsEnabled(0));
    EXPECT_FALSE(LogIsEnabled(1));
    EXPECT_TRUE(LogIsEnabled(10)); // level modulo 8
    EXPECT_FALSE(LogIsEnabled(-1));
    LogSetMask(kLogInitialMask);

    EXPECT_EQ(LogMaskToLevel(0x05), 2);
    EXPECT_EQ(LogMaskToLevel(0), 3);
    EXPECT_EQ(LogMaskToLevel(0x80), 7);
    EXPECT_EQ(LogMaskToLevel(0x100), 3); // only the low 8 bits count
    EXPECT_EQ(LogMaskForLevel(0), 1u);
    EXPECT_EQ(LogMaskForLevel(2), 7u);
    EXPECT_EQ(LogMaskForLevel(7), 255u);
}

} // namespace
} // namespace vell
