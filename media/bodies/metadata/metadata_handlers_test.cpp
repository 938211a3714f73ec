// Vell_GetMetadata and Vell_SetMetadata where the calculation scripts cannot reach
// (testing/calculations/metadata.calc holds the rest): the function's own parameter check, which the
// host's count check keeps the scripts from reaching, tags written byte by byte as other tools write
// them, a reference container of a relative line, and what a write keeps of the file and whom it refuses.
#include "core/handlers/handlers.h"
#include "core/shared/error_record.h"
#include "files/operations/item_info.h"
#include "testing/file_test_support.h"
#include "testing/handler_test_support.h"
#include "testing/media_test_fixtures.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/stat.h>

namespace vell::bodies {
namespace {

using testing::Bytes;
using testing::Id3Frame;
using testing::Id3Tag;
using testing::Latin1Text;
using testing::ToBytes;
using testing::operator+;

const Bytes kJpeg{0xFF, 0xD8, 0xFF, 0xD9};

Bytes Picture(const std::string& mime) {
    return Bytes{0} + ToBytes(mime) + Bytes{0, 3, 0} + kJpeg;
}

Bytes Song23() {
    return Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "TPE1", Latin1Text("Artist")),
                      Id3Frame(3, "TCON", Latin1Text("(17)")), Id3Frame(3, "APIC", Picture("image/jpeg"))}) +
           testing::Mp3Audio();
}

class MetadataFunctions : public testing::PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
    }

    static std::string Path(const std::string& name) {
        return testing::CalcTextLiteral("filemac:/Data/" + name);
    }
    std::string LastError() { return Eval("Vell_GetLastError"); }

    testing::Sandbox sandbox_;
};

TEST_F(MetadataFunctions, ACallWithoutParametersIsRecordedAsAnError) {
    hostapi::Evaluation e = session->CallFunction("Vell_GetMetadata", std::vector<std::string>{});
    ASSERT_TRUE(e.ok()) << e.message;
    EXPECT_EQ(LastError(), "$-50:Vell_GetMetadata: This function requires 1, 2, or 3 parameters.");
}

TEST_F(MetadataFunctions, TagsOfOtherWritersAreReadWholeAndNeverWrittenBackWithLoss) {
    using testing::BigEndian32;
    // An ID3v2.3 extended header (its size leaves out its own four bytes) before the frames.
    const Bytes extendedHeader = BigEndian32(6) + Bytes{0, 0} + BigEndian32(16);
    testing::WriteBytes(
        sandbox_.Data() / "ext.mp3",
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "TPE1", Latin1Text("Artist"))}, 16,
               0x40, extendedHeader) +
            testing::Mp3Audio());
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("ext.mp3") + " )"), "Name: Title\rArtist: Artist\r");
    Eval("Vell_SetMetadata ( " + Path("ext.mp3") + " ; \"Genre\" ; \"17\" )");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("ext.mp3") + " )"),
              "Name: Title\rArtist: Artist\rGenre: 17\r");

    // A frame whose id is not one cannot be carried over: the file is left as it is.
    const Bytes broken =
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "tit3", Latin1Text("x")),
                   Id3Frame(3, "TPE1", Latin1Text("Artist"))}) +
        testing::Mp3Audio();
    testing::WriteBytes(sandbox_.Data() / "broken.mp3", broken);
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("broken.mp3") + " )"), "Name: Title\rArtist: Artist\r");
    Eval("Vell_SetMetadata ( " + Path("broken.mp3") + " ; \"Name: New\" )");
    EXPECT_EQ(LastError(),
              "$-1:Vell_SetMetadata: The tag was not written: the tag holds frames that could not be read.");
    EXPECT_EQ(testing::ReadBytes(sandbox_.Data() / "broken.mp3"), broken);
}

// A container stored by reference names the file itself; its lines are read against the database's
// folder. Only the folder is needed: a session's database file (Untitled.fmp12 in the folder the host
// starts in) does not exist until it is saved.
TEST_F(MetadataFunctions, AReferenceResolvesAgainstTheFolderOfADatabaseNotYetSaved) {
    testing::WriteBytes(sandbox_.Data() / "song.MP3", Song23());
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(sandbox_.Data());
    session.emplace(VELL_BUNDLE_DIR);
    std::filesystem::current_path(previous);
    ASSERT_EQ(session->Init(), 57);
    ASSERT_FALSE(std::filesystem::exists(sandbox_.Data() / "Untitled.fmp12"));

    const std::string file = (sandbox_.Data() / "song.MP3").string();
    EXPECT_EQ(Eval("Vell_GetMetadata ( FileRef ( " + testing::CalcTextLiteral(file) + " ) ; \"Genre\" )"),
              "Rock");
    EXPECT_EQ(LastError(), "$0:");

    hostapi::DataValue relative = hostapi::NewDataValue();
    host::DataRef(relative.get())
        .SetAsText("size:0,0\rfile:song.MP3", host::Locale(kLocaleCurrent), kNativeBinary);
    session->Context().SetVariable("r", relative);
    EXPECT_EQ(Eval("Vell_GetMetadata ( $r ; \"Name\" )"), "Title");
    Eval("Vell_SetMetadata ( $r ; \"Name\" ; \"Renamed\" )");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"Name\" )"), "Renamed");
}

// What identifies the file: writing its tags must keep every part of it.
struct FileIdentity {
    uint64_t inode = 0;
    uint32_t links = 0, owner = 0, mode = 0;
    int64_t birth = -1; // -1 where the file system keeps no birth time
    FourCC creator;

    bool operator==(const FileIdentity&) const = default;
};

void PrintTo(const FileIdentity& i, std::ostream* out) {
    *out << "inode " << i.inode << ", " << i.links << " links, owner " << i.owner << ", mode " << std::oct
         << i.mode << std::dec << ", birth " << i.birth << ", creator " << i.creator.value();
}

FileIdentity IdentityOf(const std::filesystem::path& path) {
    struct statx info {};
    EXPECT_EQ(statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &info), 0);
    return {info.stx_ino,
            info.stx_nlink,
            info.stx_uid,
            info.stx_mode & 07777u,
            (info.stx_mask & STATX_BTIME) != 0 ? info.stx_btime.tv_sec * 1000000000 + info.stx_btime.tv_nsec
                                               : -1,
            files::ReadTypeCreator(path.string()).creator};
}

// Vell_SetMetadata updates the file the user named: the same inode (hard links stay joined), owner,
// mode, type and creator attribute and birth time, whether the new tag fits the old tag's room (written
// in place) or not (the file rewritten through a scratch file). Another reader reads the new values.
TEST_F(MetadataFunctions, WritingKeepsTheFilesIdentity) {
    const std::filesystem::path song = sandbox_.Data() / "song.MP3";
    testing::WriteBytes(song, Song23());
    std::filesystem::create_hard_link(song, sandbox_.Data() / "linked.mp3");
    std::filesystem::permissions(song, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(song.c_str(), testing::kUnprivilegedUser, testing::kUnprivilegedGroup), 0);
    }
    (void)files::WriteTypeCreator(song.string(),
                                  {FourCC("MPG3"), FourCC("TVWD")}); // where attributes are kept
    const FileIdentity before = IdentityOf(song);
    EXPECT_EQ(before.links, 2u);

    for (const std::string& title : {std::string("Short"), std::string(3000, 'L')}) {
        Eval("Vell_SetMetadata ( " + Path("song.MP3") + " ; \"Name\" ; \"" + title + "\" )");
        EXPECT_EQ(LastError(), "$0:");
        EXPECT_EQ(IdentityOf(song), before) << title.size();
        const std::string tags = testing::MutagenTags(sandbox_.Data() / "linked.mp3");
        EXPECT_NE(tags.find("\nTIT2=" + title + "\n"), std::string::npos) << tags.substr(0, 200);
    }
    std::string leftovers;
    for (const auto& entry : std::filesystem::directory_iterator(sandbox_.Data()))
        if (entry.path().filename().string()[0] == '.')
            leftovers += entry.path().filename().string();
    EXPECT_EQ(leftovers, "");
}

// A FIFO named like an MP3 is never opened (it would wait for a writer) and is reported as what it is:
// no plain file, with the errors table's code and text.
TEST_F(MetadataFunctions, AFifoIsReportedAsNoPlainFile) {
    ASSERT_EQ(mkfifo((sandbox_.Data() / "pipe.mp3").c_str(), 0600), 0);
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("pipe.mp3") + " )"), "");
    EXPECT_EQ(LastError(), "$-1302:Vell_GetMetadata: File was expected, not directory.");
    Eval("Vell_SetMetadata ( " + Path("pipe.mp3") + " ; \"Name\" ; \"New\" )");
    EXPECT_EQ(LastError(), "$-1302:Vell_SetMetadata: File was expected, not directory.");
    EXPECT_TRUE(std::filesystem::is_fifo(sandbox_.Data() / "pipe.mp3"));
}

// The handler called directly, in this process (a forked process has no shared page of the host's).
class MetadataHandler : public testing::HandlerTest {
protected:
    void SetUp() override {
        HandlerTest::SetUp();
        testing::WriteBytes(sandbox_.Data() / "song.MP3", Song23());
    }
    testing::Sandbox sandbox_;
};

// A file the user may not write is refused with the permission code and stays as it was (tried by a user
// without privileges, for whom permissions apply).
TEST_F(MetadataHandler, AFileTheUserMayNotWriteIsRefused) {
    const std::filesystem::path song = sandbox_.Data() / "song.MP3";
    std::filesystem::permissions(song,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
    const Bytes before = testing::ReadBytes(song);
    std::optional<std::string> lastError = testing::RunUnprivileged(sandbox_, [&] {
        Run(handlers::Vell_SetMetadata, {"filemac:/Data/song.MP3", "Name", "New"});
        char text[600];
        FormatLastError(text, sizeof text);
        return std::string(text);
    });
    if (!lastError)
        GTEST_SKIP() << "no process without privileges";
    EXPECT_EQ(*lastError, "$-54:Vell_SetMetadata: File permissions error.");
    EXPECT_EQ(testing::ReadBytes(song), before);
}

// A tag that no longer fits on a full disk is answered with the disk-full code and its text, and the
// file stays as it was.
TEST_F(MetadataHandler, AFullDiskIsReportedAsSuch) {
    const std::filesystem::path small = sandbox_.Data() / "small";
    std::filesystem::create_directories(small);
    std::optional<std::string> outcome = testing::RunWithSmallDisk(small, 256 << 10, [&] {
        const std::filesystem::path song = small / "song.MP3";
        testing::WriteBytes(song, Song23());
        // What room is left is taken.
        testing::WriteBytes(small / "filler", Bytes(256 << 10, 0));
        const Bytes before = testing::ReadBytes(song);
        Run(handlers::Vell_SetMetadata, {"filemac:/Data/small/song.MP3", "Name", std::string(64 << 10, 'L')});
        char text[600];
        FormatLastError(text, sizeof text);
        return std::string(text) + (testing::ReadBytes(song) == before ? " kept" : " changed");
    });
    if (!outcome)
        GTEST_SKIP() << "no small file system can be mounted here (needs root)";
    EXPECT_EQ(*outcome, "$-34:Vell_SetMetadata: The disk is full. kept");
}

} // namespace
} // namespace vell::bodies
