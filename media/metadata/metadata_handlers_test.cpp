// Vell_GetMetadata and Vell_SetMetadata through the plug-in, on MP3 files and containers made by the
// tests (their tags written byte by byte, as another tool writes them).
#include "core/error_record.h"
#include "core/handler_test_support.h"
#include "core/handlers.h"
#include "core/plugin_test_support.h"
#include "files/file_test_support.h"
#include "files/media_test_fixtures.h"
#include "files/operations/item_info.h"

#include <gtest/gtest.h>

#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell {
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

Bytes Song24() {
    return Id3Tag(4, {Id3Frame(4, "TIT2", testing::Utf16Text(u"\u00C9t\u00E9 \u65E5\u672C")),
                      Id3Frame(4, "TDRC", testing::Utf8Text("2021")),
                      Id3Frame(4, "APIC", Picture("image/webp"))}) +
           testing::Mp3Audio();
}

class MetadataFunctions : public PluginSessionTest {
protected:
    void SetUp() override {
        PluginSessionTest::SetUp();
        ASSERT_EQ(session->Init(), 57);
        testing::WriteBytes(sandbox_.Data() / "song.MP3", Song23());
        testing::WriteBytes(sandbox_.Data() / "v24.mp3", Song24());
        testing::WriteBytes(sandbox_.Data() / "plain.mp3", testing::Mp3Audio());
    }

    static std::string Quoted(const std::string& text) { return CalcTextLiteral(text); }
    std::string Path(const std::string& name) { return Quoted("filemac:/Data/" + name); }
    std::string LastError() { return Eval("Vell_GetLastError"); }

    testing::Sandbox sandbox_;
};

TEST_F(MetadataFunctions, TheInformationListAndSingleValuesOfFiles) {
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " )"),
              "Name: Title\rArtist: Artist\rGenre: Rock\rPicture: image/jpeg\r");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"\" ; 1 )"),
              "@TIT2: Title\r@TPE1: Artist\r@TCON: Rock\r@APIC: image/jpeg\r");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"artist\" )"), "Artist");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"@TCON\" ; 1 )"), "Rock");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("v24.mp3") + " )"),
              "Name: \xC3\x89t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC\rYear: 2021\rPicture: image/webp\r");
}

TEST_F(MetadataFunctions, PicturesComeBackAsContainerStreams) {
    hostapi::Evaluation e = session->Evaluate("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"Picture\" )");
    ASSERT_TRUE(e.ok()) << e.message;
    host::ConstBinaryDataRef picture = host::ConstDataRef(e.value.get()).GetBinaryData();
    ASSERT_EQ(picture.GetCount(), 1);
    EXPECT_EQ(picture.GetTypeCode(0), host::QuadChar("JPEG").AsUInt32());
    EXPECT_EQ(picture.GetBytes(0), kJpeg);

    // The same from an MP3 stored in a container.
    const std::string file = (sandbox_.Data() / "song.MP3").string();
    e = session->Evaluate("Vell_GetMetadata ( File ( " + Quoted(file) + " ) ; \"Picture\" )");
    ASSERT_TRUE(e.ok()) << e.message;
    picture = host::ConstDataRef(e.value.get()).GetBinaryData();
    ASSERT_EQ(picture.GetCount(), 1);
    EXPECT_EQ(picture.GetBytes(0), kJpeg);

    Eval("Vell_GetMetadata ( " + Path("v24.mp3") + " ; \"Picture\" )");
    EXPECT_EQ(LastError(), "$-206:Vell_GetMetadata: Bad sound format.");
}

TEST_F(MetadataFunctions, AnMP3InAContainerIsReadFromItsStream) {
    const std::string file = (sandbox_.Data() / "song.MP3").string();
    EXPECT_EQ(Eval("Vell_GetMetadata ( File ( " + Quoted(file) + " ) ; \"Name\" )"), "Title");
}

// A container stored by reference names the file itself; its lines are read against the database's
// folder. Only the folder is needed: a session's database file (Untitled.fmp12 in the folder the host
// starts in) does not exist until it is saved.
TEST_F(MetadataFunctions, AReferenceResolvesAgainstTheFolderOfADatabaseNotYetSaved) {
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(sandbox_.Data());
    session.emplace(VELL_BUNDLE_DIR);
    std::filesystem::current_path(previous);
    ASSERT_EQ(session->Init(), 57);
    ASSERT_FALSE(std::filesystem::exists(sandbox_.Data() / "Untitled.fmp12"));

    const std::string file = (sandbox_.Data() / "song.MP3").string();
    EXPECT_EQ(Eval("Vell_GetMetadata ( FileRef ( " + Quoted(file) + " ) ; \"Genre\" )"), "Rock");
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

TEST_F(MetadataFunctions, WritingThenReadingRoundTripsLatin1AndOtherTexts) {
    Eval("Vell_SetMetadata ( " + Path("song.MP3") +
         " ; \"Name: Caf\xC3\xA9\xC2\xB6"
         "Artist: \xD0\x9C\xD1\x83\xD0\xB7\xD0\xB0\" )");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"Name\" )"), "Caf\xC3\xA9");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("song.MP3") + " ; \"Artist\" )"),
              "\xD0\x9C\xD1\x83\xD0\xB7\xD0\xB0");

    Eval("Vell_SetMetadata ( " + Path("v24.mp3") + " ; \"Album\" ; \"\xE6\x97\xA5\" ; \"@TIT2\" ; \"New\" )");
    EXPECT_EQ(LastError(), "$0:");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("v24.mp3") + " ; \"\" ; 1 )"),
              "@APIC: image/webp\r@TALB: \xE6\x97\xA5\r@TIT2: New\r@TYER: 2021\r");

    Eval("Vell_SetMetadata ( " + Path("plain.mp3") + " ; \"Comment: a#b\" )");
    EXPECT_EQ(Eval("Vell_GetMetadata ( " + Path("plain.mp3") + " )"), "Comment: a&#35;b\r");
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
            ReadTypeCreator(path.string()).creator};
}

// Vell_SetMetadata updates the file the user named: the same inode (hard links stay joined), owner,
// mode, type and creator attribute and birth time, whether the new tag fits the old tag's room (written
// in place) or not (the file rewritten through a scratch file). Another reader reads the new values.
TEST_F(MetadataFunctions, WritingKeepsTheFilesIdentity) {
    const std::filesystem::path song = sandbox_.Data() / "song.MP3";
    std::filesystem::create_hard_link(song, sandbox_.Data() / "linked.mp3");
    std::filesystem::permissions(song, std::filesystem::perms::owner_read |
                                           std::filesystem::perms::owner_write |
                                           std::filesystem::perms::group_read);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(song.c_str(), testing::kUnprivilegedUser, testing::kUnprivilegedGroup), 0);
    }
    (void)WriteTypeCreator(song.string(), {FourCC("MPG3"), FourCC("TVWD")}); // where attributes are kept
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

// The handler called directly, in this process (a forked process has no shared page of the host's).
class MetadataHandler : public HandlerTest {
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

TEST_F(MetadataFunctions, ErrorsInTheLastErrorRecord) {
    struct Case {
        const char* function;
        std::vector<std::string> parameters;
        const char* lastError;
    } cases[] = {
        {"Vell_GetMetadata", {}, "$-50:Vell_GetMetadata: This function requires 1, 2, or 3 parameters."},
        {"Vell_GetMetadata",
         {Path("plain.mp3")},
         "$-208:Vell_GetMetadata: The specified file does not contain any MP3 tags."},
        {"Vell_GetMetadata",
         {Path("song.MP3"), "\"Composer\""},
         "$-5240:Vell_GetMetadata: The specified tag was not found."},
        {"Vell_GetMetadata",
         {Path("song.MP3"), "\"@TIT2\""},
         "$-5240:Vell_GetMetadata: The specified tag was not found."},
        {"Vell_SetMetadata",
         {Path("song.MP3"), "\"a\"", "\"b\"", "\"c\""},
         "$-50:Vell_SetMetadata: This function requires at least 2 parameters, or 2k+1 parameters, where k "
         "is a natural number."},
        {"Vell_SetMetadata",
         {Path("song.MP3"), "\"Name Title\""},
         "$-2740:Vell_SetMetadata: Syntax error in the information list."},
        {"Vell_SetMetadata",
         {Path("song.MP3"), "\"Bogus: 1\""},
         "$-5240:Vell_SetMetadata: An unknown tag was specified."},
        {"Vell_SetMetadata",
         {Path("missing.mp3"), "\"Name: x\""},
         "$-208:Vell_SetMetadata: Could not get parameter #1 as movie."},
        {"Vell_SetMetadata",
         {Path("song.MP3"), "\"Picture\"", "\"x\""},
         "$-5240:Vell_SetMetadata: An unknown tag was specified."},
    };
    const Bytes before = testing::ReadBytes(sandbox_.Data() / "song.MP3");
    for (const Case& c : cases) {
        hostapi::Evaluation e = session->CallFunction(c.function, c.parameters);
        ASSERT_TRUE(e.ok()) << e.message;
        EXPECT_EQ(LastError(), c.lastError)
            << c.function << " " << (c.parameters.empty() ? "" : c.parameters.back());
    }
    EXPECT_EQ(testing::ReadBytes(sandbox_.Data() / "song.MP3"), before); // no failed call changed the file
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

TEST_F(MetadataFunctions, OtherSourcesGoToTheAgent) {
    testing::WriteBytes(sandbox_.Data() / "photo.jpg", testing::MakeJpeg(4, 4));
    Eval("Vell_GetMetadata ( " + Path("photo.jpg") + " )");
    // The agent answers: the image bodies are not built yet.
    EXPECT_EQ(LastError(), "$-4:Vell_GetMetadata: Feature is not implemented yet.");
}

} // namespace
} // namespace vell
