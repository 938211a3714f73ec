// The functions that write, create, update or remove items reach them through base/file_place.h: a link
// that another user put in a shared (sticky) folder chooses no item of the user's, and nothing but a
// regular file is ever replaced. One table of the writers, tried on the attacker's links (run as a user
// without privileges, the link another user's) and on destinations that are no regular files.
#include "base/file_access.h"
#include "base/file_errors.h"
#include "base/unique_fd.h"
#include "core/handlers/handlers.h"
#include "core/shared/error_record.h"
#include "files/operations/item_info.h"
#include "files/paths/path_utilities.h"
#include "media/framework/importers.h"
#include "media/sound/sound_formats.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"
#include "testing/media_test_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

namespace vell::bodies {
namespace {

namespace fs = std::filesystem;
using testing::operator+;

// The victim and the attacker: users without a passwd entry, which no test setup needs.
constexpr uid_t kVictim = 60001;
constexpr uid_t kAttacker = 65534;

// The code of an answer: "$<code>:..." as the result text or the last error writes it; 0 for any other.
int32_t CodeOf(const std::string& answer) {
    return answer.size() > 1 && answer[0] == '$' ? std::atoi(answer.c_str() + 1) : 0;
}

struct Writer {
    const char* name;
    const char* extension; // of the files it writes
    bool creates;          // it makes the item when it is missing (else it only updates or removes one)
    bool removes;          // it removes the item
    // What it answers for another user's link as the last name, which it replaces or removes itself
    // rather than follow, where the shared folder's rule lets only its owner do that; -54 for the others.
    int32_t anotherUsersLastLink;
    std::function<int32_t(const fs::path& item)> call;
};

class WriterPaths : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        fs::permissions(sandbox_.Root(), fs::perms::owner_all | fs::perms::group_read |
                                             fs::perms::group_exec | fs::perms::others_read |
                                             fs::perms::others_exec);
        const std::string wave = (sandbox_.Root() / "in.wav").string();
        ASSERT_EQ(std::system(("/usr/bin/sox -n -r 8000 -c 1 -b 16 " + wave + " synth 0.1 sine 300").c_str()),
                  0);
        Result<media::Movie> opened = media::OpenMovieFile(wave);
        ASSERT_TRUE(opened) << opened.status().message();
        sound_ = std::move(*opened);
    }

    // The contents of a file each writer would change.
    static testing::Bytes Contents(const std::string& extension) {
        if (extension == ".mp3")
            return testing::Id3Tag(3, {testing::Id3Frame(3, "TIT2", testing::Latin1Text("Precious"))}) +
                   testing::Mp3Audio();
        return testing::ToBytes("precious");
    }

    // The answer of a handler: its result text when that is an error, else the last error.
    template <typename Handler>
    int32_t HandlerCode(Handler handler, std::initializer_list<Value> parameters) {
        const std::string result = Run(handler, parameters);
        return CodeOf(result.empty() || result[0] != '$' ? FormatLastError() : result);
    }

    std::vector<Writer> Writers() {
        const auto inDatabase = [](const fs::path& item) { return "/Linux" + item.string(); };
        return {
            {"SetMetadata", ".mp3", false, false, err::kPermissionError,
             [=, this](const fs::path& item) {
                 return HandlerCode(handlers::Vell_SetMetadata, {inDatabase(item), "Name", "pwned"});
             }},
            {"ExportField", ".txt", true, false, files::ErrnoToOSErr(EPERM),
             [=, this](const fs::path& item) {
                 return HandlerCode(handlers::Vell_ExportField, {"pwned", inDatabase(item), 1.0});
             }},
            {"ConvertSound", ".wav", true, false, err::kPermissionError,
             [this](const fs::path& item) {
                 return sound::ConvertSound(sound_, item.string(), "WAVE", std::nullopt).code();
             }},
            {"type and creator codes", ".wav", false, false, err::kPermissionError,
             [](const fs::path& item) {
                 return files::WriteTypeCreator(item.string(), {FourCC("WAVE"), FourCC("vell")}).code();
             }},
            {"a file opened to be written", ".wav", true, false, err::kPermissionError,
             [](const fs::path& item) {
                 const UniqueFd fd(OpenPath(item.string(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK, 0644));
                 return fd.Valid() ? err::kNoError : FileErrorFromErrno(errno);
             }},
            {"a temporary item removed", ".tmp", false, true, err::kPermissionError,
             [](const fs::path& item) {
                 return RemoveFile(item.string()) == 0 ? err::kNoError : FileErrorFromErrno(errno);
             }},
        };
    }

    testing::Sandbox sandbox_;
    media::Movie sound_;
};

// The attacker's links in a shared folder (root's, mode 1777): one to the victim's file, one to the
// victim's folder. The victim's call through either is refused with the permission code, and the
// victim's folder stays as it was; the victim's own link is followed.
TEST_F(WriterPaths, AnotherUsersLinkInASharedFolderChoosesNoItem) {
    if (geteuid() != 0)
        GTEST_SKIP() << "the victim and the attacker are other users: that needs root";
    const fs::path shared = sandbox_.Root() / "shared";
    const fs::path victim = sandbox_.Root() / "victim";
    const fs::path temporary = sandbox_.Root() / "victim-tmp";
    fs::create_directories(shared);
    ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
    for (const fs::path& own : {victim, temporary}) {
        fs::create_directories(own);
        ASSERT_EQ(chown(own.c_str(), kVictim, kVictim), 0);
    }
    const auto attackerLink = [&](const fs::path& target, const std::string& name) {
        fs::remove(shared / name);
        fs::create_symlink(target, shared / name);
        ASSERT_EQ(lchown((shared / name).c_str(), kAttacker, kAttacker), 0);
    };
    attackerLink(victim, "dirlink");

    enum Case { kLastLink, kFolderLink, kNewFile, kOwnLink };
    struct Row {
        const char* name;
        std::string path; // in the shared folder; "*" stands for the writer's extension
        Case kind;
    };
    const std::vector<Row> rows = {
        {"the attacker's link to the victim's file", "sm*", kLastLink},
        {"the attacker's link to the victim's folder", "dirlink/precious*", kFolderLink},
        {"a new file through the attacker's link to the folder", "dirlink/new*", kNewFile},
        {"the victim's own link", "own*", kOwnLink},
    };
    for (const Writer& writer : Writers()) {
        for (const Row& row : rows) {
            if (row.kind == kNewFile && !writer.creates && !writer.removes)
                continue; // it only updates what is there
            SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
            const std::string extension = writer.extension;
            const fs::path precious = victim / ("precious" + extension);
            testing::WriteBytes(precious, Contents(extension));
            ASSERT_EQ(chown(precious.c_str(), kVictim, kVictim), 0);
            attackerLink(precious, "sm" + extension);
            fs::remove(shared / ("own" + extension));
            fs::create_symlink(precious, shared / ("own" + extension));
            ASSERT_EQ(lchown((shared / ("own" + extension)).c_str(), kVictim, kVictim), 0);
            const std::string listing = testing::Listing(victim);
            std::string path = row.path;
            path.replace(path.find('*'), 1, extension);

            std::optional<std::string> answer = testing::RunInChild(
                [&] {
                    return setgroups(0, nullptr) == 0 && setresgid(kVictim, kVictim, kVictim) == 0 &&
                           setresuid(kVictim, kVictim, kVictim) == 0 &&
                           setenv("TMPDIR", temporary.c_str(), 1) == 0;
                },
                [&] { return std::to_string(writer.call(shared / path)); });
            ASSERT_TRUE(answer) << "no process as the victim";

            if (row.kind == kOwnLink) {
                EXPECT_EQ(*answer, "0");
                continue;
            }
            EXPECT_EQ(*answer, std::to_string(row.kind == kLastLink ? writer.anotherUsersLastLink
                                                                    : err::kPermissionError));
            EXPECT_EQ(testing::ReadBytes(precious), Contents(extension));
            EXPECT_EQ(testing::Listing(victim), listing);
        }
    }
}

// What is there and is no regular file is refused as a destination, before anything is opened or
// made, with the answer of a folder (-1302), and stays what it was: a FIFO (which an open would wait
// on), a socket, a device (replaced, the system's own would be lost) and a folder.
TEST_F(WriterPaths, OnlyARegularFileIsReplaced) {
    const fs::path odd = sandbox_.Root() / "odd";
    fs::create_directories(odd);
    struct Row {
        const char* name;
        std::function<bool(const fs::path& item)> make; // false: not here (the reason is the row's)
        mode_t type;
    };
    const std::vector<Row> rows = {
        {"a FIFO", [](const fs::path& item) { return mkfifo(item.c_str(), 0666) == 0; }, S_IFIFO},
        {"a socket",
         [](const fs::path& item) {
             const UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             if (item.string().size() >= sizeof address.sun_path)
                 return false;
             std::strcpy(address.sun_path, item.c_str());
             return bind(socket.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         },
         S_IFSOCK},
        {"a character device like /dev/null (made only by root)",
         [](const fs::path& item) { return mknod(item.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         S_IFCHR},
        {"a folder", [](const fs::path& item) { return fs::create_directory(item); }, S_IFDIR},
    };
    for (const Writer& writer : Writers()) {
        if (writer.removes)
            continue;
        for (const Row& row : rows) {
            // A folder is not a file of SetMetadata's to begin with: it keeps that answer (-208).
            if (row.type == S_IFDIR && std::string(writer.name) == "SetMetadata")
                continue;
            SCOPED_TRACE(std::string(writer.name) + ": " + row.name);
            const fs::path item = odd / (std::string(row.name).substr(2, 4) + writer.extension);
            std::error_code ignored;
            fs::remove(item, ignored);
            if (!row.make(item)) {
                EXPECT_NE(geteuid(), 0u) << "could not make it";
                continue; // a device needs root
            }
            EXPECT_EQ(writer.call(item), err::kNotAFile);
            struct stat after {};
            ASSERT_EQ(lstat(item.c_str(), &after), 0);
            EXPECT_EQ(after.st_mode & S_IFMT, row.type);
            EXPECT_EQ(testing::Listing(odd), item.filename().string());
            fs::remove(item, ignored);
        }
    }
}

} // namespace
} // namespace vell::bodies
