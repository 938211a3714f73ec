/*
 * Tests ID3TagSource and WriteID3Tags on real files in a temporary folder. Each test builds a tag
 * from frames with the fixture helpers and appends audio. It then reads the tag back through
 * OpenFile and InfoList, or changes it through ApplyInfoList and WriteID3Tags. The Read and Apply
 * helpers open a fresh source on each call, so every check sees what is on disk. The tests cover
 * reading tag versions 2.2 to 2.4, malformed and compressed frames, pictures and container
 * streams. They also cover the version a tag is written in, refused rewrites that leave the file
 * byte for byte as it was, the ID3v1 tag, padding and the file's mode.
 */
#include "media/bodies/metadata/id3_tags.h"

#include "hostapi/host.h"
#include "media/bodies/metadata/id3_container_reader.h"
#include "testing/media_test_fixtures.h"
#include "testing/memory_growth.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <sys/stat.h>

namespace vell::bodies {
namespace {

using namespace vell::testing;

// Only the JPEG start-of-image and end-of-image markers; the picture tests compare these bytes,
// never a decoded image.
const Bytes kJpegBytes{0xFF, 0xD8, 0xFF, 0xD9};

// Builds an ID3v2.3 APIC body: text encoding 0, the MIME type and its terminating 0, picture type
// 3, the description "cover" and its 0, then the image bytes.
Bytes Picture23(const std::string& mime, const Bytes& image) {
    return Bytes{0} + ToBytes(mime) + Bytes{0, 3} + ToBytes("cover") + Bytes{0} + image;
}

// An ID3v2.3 tag as common tools write it.
Bytes Tag23() {
    // One tag carries each encoding and escape the lists handle: Latin-1 texts, a TXXX whose
    // description and value are split by a 0, and a COMM with language "eng", description "xx" and
    // a text holding CR LF, # and &. It also holds a picture and a UTF-16 album.
    return Id3Tag(3, {
                         Id3Frame(3, "TIT2", Latin1Text("Title")),
                         Id3Frame(3, "TPE1", Latin1Text("Art\xE9")), // Latin-1 é
                         Id3Frame(3, "TYER", Latin1Text("2004")),
                         Id3Frame(3, "TCON", Latin1Text("(17)")),
                         Id3Frame(3, "TXXX", Latin1Text(std::string("desc\0val", 8))),
                         Id3Frame(3, "COMM", Latin1Text(std::string("engxx\0Line1\r\nLine2 #&", 22))),
                         Id3Frame(3, "APIC", Picture23("image/jpeg", kJpegBytes)),
                         Id3Frame(3, "TALB", Utf16Text(u"Alb\u00FCm \u65E5\u672C")),
                     });
}

class ID3Tags : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const Bytes& bytes) {
        // Every file lands in folder_, which is fresh for each test; the permissions test relies
        // on this when it counts the files.
        const std::string path = (folder_ / name).string();
        WriteBytes(path, bytes);
        return path;
    }
    std::optional<std::string> Read(const std::string& path, const std::string& tagName = "",
                                    bool readAllAsCode = false) {
        // A fresh source per call means the list reflects the bytes on disk, not a tag still held
        // in memory from an earlier call.
        ID3TagSource source;
        EXPECT_EQ(source.OpenFile(path).code(), 0);
        bool isPicture = false;
        return source.Tags().InfoList(tagName, readAllAsCode, isPicture);
    }
    // Sets the values of an information list and writes the file; answers the status.
    int32_t Apply(const std::string& path, const std::string& list, std::string* problem = nullptr) {
        ID3TagSource source;
        EXPECT_EQ(source.OpenFile(path).code(), 0);
        // A failing list returns before WriteID3Tags is called, so the file is left untouched.
        if (const Status status = source.Tags().ApplyInfoList(1, list); !status.ok())
            return status.code();
        const Status written = WriteID3Tags(source, path);
        // The write's message is handed back so that the refusal tests can compare it word for
        // word.
        if (problem)
            *problem = written.message();
        return written.code();
    }
    TemporaryFolder folder_;
};

TEST_F(ID3Tags, AVersion23TagGivesTheInformationList) {
    const std::string path = Write("song.mp3", Tag23() + Mp3Audio());
    // By default the list shows English names: TYER becomes Year, "(17)" becomes Rock, and Latin-1
    // and UTF-16 texts come out as UTF-8. The COMM text is escaped as character references: CR as
    // &#13;, LF as &#10;, # as &#35; and & as &#38;. Each entry ends with CR.
    EXPECT_EQ(Read(path), "Name: Title\rArtist: Art\xC3\xA9\rYear: 2004\rGenre: Rock\r"
                          "Comment: Line1&#13;&#10;Line2 &#35;&#38;\rPicture: image/jpeg\r"
                          "Album: Alb\xC3\xBCm \xE6\x97\xA5\xE6\x9C\xAC\r");
    // With readAllAsCode each frame appears under @ and its id, and TXXX, which has no English
    // name, shows only its value.
    EXPECT_EQ(Read(path, "", true), "@TIT2: Title\r@TPE1: Art\xC3\xA9\r@TYER: 2004\r@TCON: Rock\r@TXXX: val\r"
                                    "@COMM: Line1&#13;&#10;Line2 &#35;&#38;\r@APIC: image/jpeg\r"
                                    "@TALB: Alb\xC3\xBCm \xE6\x97\xA5\xE6\x9C\xAC\r");
}

TEST_F(ID3Tags, SingleValues) {
    const std::string path = Write("song.mp3", Tag23() + Mp3Audio());
    struct Case {
        const char* tag;
        bool code;
        std::optional<std::string> value;
    } cases[] = {
        {"Name", false, "Title"},          {"nAmE", false, "Title"},
        {"Genre", false, "Rock"},          {"Comment", false, "Line1\rLine2 #&"},
        {"@TIT2", true, "Title"},          {"@TXXX", true, "val"},
        {"@TIT2", false, std::nullopt}, // a code needs readAllAsCode
        {"Name", true, std::nullopt},   // and then names need their at sign
        {"Composer", false, std::nullopt}, {"Unknown", false, std::nullopt},
    };
    // Names match regardless of case ("nAmE"). A single comment is not escaped, and its CR LF
    // comes back as one CR. A frame id is found only when readAllAsCode is set, and then only with
    // its @. A name for which the tag has no frame, such as Composer, answers nullopt.
    for (const Case& c : cases)
        EXPECT_EQ(Read(path, c.tag, c.code), c.value) << c.tag;

    ID3TagSource source;
    ASSERT_EQ(source.OpenFile(path).code(), 0);
    bool isPicture = false;
    // A picture has no text: InfoList answers an empty string and reports the picture through
    // isPicture instead.
    EXPECT_EQ(source.Tags().InfoList("Picture", false, isPicture), "");
    EXPECT_TRUE(isPicture);
}

TEST_F(ID3Tags, Version24AndVersion22Tags) {
    const std::string v24 =
        Write("v24.mp3", Id3Tag(4, {Id3Frame(4, "TIT2", Utf8Text("T\xC3\xAFtle")),
                                    Id3Frame(4, "TDRC", Latin1Text("2004-05-06")),
                                    Id3Frame(4, "TPE1", Utf16BEText(u"Be")),
                                    Id3Frame(4, "TCON", Latin1Text(std::string("(17)\0Jazz", 9)))}) +
                             Mp3Audio());
    // In ID3v2.4 TDRC is shown as Year, and UTF-8 and UTF-16BE texts are read. The TCON list
    // "(17)", 0, "Jazz" is joined with a slash after its number is named, giving "Rock/Jazz".
    EXPECT_EQ(Read(v24), "Name: T\xC3\xAFtle\rYear: 2004-05-06\rArtist: Be\rGenre: Rock/Jazz\r");
    EXPECT_EQ(Read(v24, "Year"), "2004-05-06");
    EXPECT_EQ(Read(v24, "@TDRC", true), "2004-05-06");

    // An ID3v2.2 PIC gives a three-letter image format ("JPG") where ID3v2.3 gives a MIME type;
    // the list shows it as it stands.
    const Bytes pic22 = Bytes{0} + ToBytes("JPG") + Bytes{3} + ToBytes("c") + Bytes{0} + kJpegBytes;
    const std::string v22 = Write(
        "v22.mp3", Id3Tag(2, {Id3Frame(2, "TT2", Latin1Text("Old")), Id3Frame(2, "TYE", Latin1Text("1999")),
                              Id3Frame(2, "PIC", pic22), Id3Frame(2, "TCO", Latin1Text("(200)"))}) +
                       Mp3Audio());
    EXPECT_EQ(Read(v22), "Name: Old\rYear: 1999\rPicture: JPG\r"); // genre 200 has no name
    // In code form the ID3v2.2 ids appear under their ID3v2.3 names (TT2 as @TIT2, PIC as @APIC);
    // the unnamed genre is missing from this list too.
    EXPECT_EQ(Read(v22, "", true), "@TIT2: Old\r@TYER: 1999\r@APIC: JPG\r");
}

TEST_F(ID3Tags, FilesWithoutTagsAndMalformedTags) {
    const Bytes good = Tag23();
    Bytes past = good;
    past[9] = 0x7F; // the tag claims more bytes than the file has
    Bytes frameTooLong = Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("x"))});
    // Offset 17 is the lowest of the first frame's four size bytes: 10 header bytes, then the
    // 4-byte id, then size bytes 14 to 17.
    frameTooLong[17] = 0x50; // the frame's size runs past the tag
    struct Case {
        const char* name;
        Bytes bytes;
        bool hasName;
    } cases[] = {
        {"no tag", Mp3Audio(), false},
        {"empty file", {}, false},
        {"cut in the header", Bytes(good.begin(), good.begin() + 6), false},
        {"cut after the first frame", Bytes(good.begin(), good.begin() + 30), true},
        {"cut in the first frame", Bytes(good.begin(), good.begin() + 22), true}, // what is there is read
        {"size past the end", past, true},
        {"frame past the tag", frameTooLong + Mp3Audio(), false},
        {"unknown encoding", Id3Tag(3, {Id3Frame(3, "TIT2", Bytes{7, 'a', 'b'})}), false},
        {"encrypted frame", Id3Tag(3, {Id3Frame(3, "TIT2", Bytes{1, 0, 'a'}, 0x0040)}), false},
    };
    // "Cut after the first frame" keeps the 10-byte header and the 16-byte TIT2 frame (10-byte
    // frame header, encoding byte, "Title"), plus 4 bytes of the next frame. "Cut in the first
    // frame" at 22 keeps only its first 2 body bytes.
    for (const Case& c : cases) {
        const std::string path = Write("bad.mp3", c.bytes);
        ID3TagSource source;
        (void)source.OpenFile(path);
        bool isPicture = false;
        EXPECT_EQ(source.Tags().InfoList("Name", false, isPicture).has_value(), c.hasName) << c.name;
        // The code list is built here without a check, only so that each malformed input also
        // passes through that path.
        source.Tags().InfoList("", true, isPicture);
    }
}

TEST_F(ID3Tags, ACompressedFrameIsRead) {
    const std::string text = std::string(1, '\0') + "Squeezed";
    uLongf size = compressBound(text.size());
    Bytes packed(size);
    // An ID3v2.3 compressed frame (flag 0x0080) starts with its inflated size as four big-endian
    // bytes, followed by zlib data; here the inflated text is the encoding byte 0 and "Squeezed".
    ASSERT_EQ(compress(packed.data(), &size, reinterpret_cast<const Bytef*>(text.data()), text.size()), Z_OK);
    packed.resize(size);
    const Bytes data = BigEndian32(static_cast<uint32_t>(text.size())) + packed;
    const std::string path = Write("z.mp3", Id3Tag(3, {Id3Frame(3, "TIT2", data, 0x0080)}) + Mp3Audio());
    EXPECT_EQ(Read(path, "Name"), "Squeezed");
}

// A frame whose compressed data inflates far beyond any tag's (here 64 MiB of zeros in 64 KB) is left
// out without being inflated whole; the frames after it are read, and the tag is not taken as complete.
TEST_F(ID3Tags, AFrameThatInflatesTooFarIsLeftOutAndTheRestIsRead) {
    constexpr uint32_t kInflated = 64u << 20;
    for (int version : {3, 4}) {
        // ID3v2.3 gives the inflated size as a plain 32-bit number, and ID3v2.4 gives it
        // sync-safe, with 7 bits in each byte.
        const Bytes data = version == 3 ? BigEndian32(kInflated) + DeflatedZeros(kInflated)
                                        : SyncSafe(kInflated) + DeflatedZeros(kInflated);
        const uint16_t compressed = version == 3 ? 0x0080 : 0x0009; // ID3v2.4: with the length indicator
        const std::string path = Write("bomb.mp3", Id3Tag(version,
                                                          {
                                                              Id3Frame(version, "TIT2", data, compressed),
                                                              Id3Frame(version, "TPE1", Latin1Text("Artist")),
                                                          }) +
                                                       Mp3Audio());
        // ResidentGrowthOf measures how far memory grows while the lambda runs; the limit below,
        // 32 MiB, is half of what inflating the frame whole would need.
        const int64_t growth = ResidentGrowthOf([&] {
            ID3TagSource source;
            ASSERT_EQ(source.OpenFile(path).code(), 0);
            EXPECT_FALSE(source.Tags().CompletelyRead()) << version;
            bool isPicture = false;
            EXPECT_EQ(source.Tags().InfoList("Artist", false, isPicture), "Artist") << version;
            EXPECT_EQ(source.Tags().InfoList("Name", false, isPicture), std::nullopt) << version;
        });
        // The limit is checked only where resident peaks can be measured; what is read is checked
        // everywhere.
        if (kResidentPeaksAreMeasurable) {
            EXPECT_LT(growth, int64_t{32} << 20) << version;
        }
    }
}

TEST_F(ID3Tags, PicturesBecomeContainerStreamsByMimeType) {
    struct Case {
        const char* mime;
        int32_t status;
        const char* stream;
    } cases[] = {
        {"image/jpeg", 0, "JPEG"}, {"image/JPG", 0, "JPEG"}, {"image/png", 0, "PNGf"},
        {"BMP", 0, "BMPf"},        {"image/gif", 0, "GIFf"}, {"image/webp", -206, nullptr},
    };
    // Every case stores the same JPEG bytes, so only the MIME type picks the stream. Case is
    // ignored ("image/JPG"), a bare "BMP" is accepted, and image/webp gives -206 with no stream
    // added.
    for (const Case& c : cases) {
        const std::string path =
            Write("p.mp3", Id3Tag(3, {Id3Frame(3, "APIC", Picture23(c.mime, kJpegBytes))}) + Mp3Audio());
        ID3TagSource source;
        ASSERT_EQ(source.OpenFile(path).code(), 0);
        host::BinaryData data;
        EXPECT_EQ(ReadID3Picture(source, "Picture", data.get()), c.status) << c.mime;
        if (c.stream) {
            ASSERT_EQ(data.GetCount(), 1) << c.mime;
            // The expected type is built from the four characters and compared as the host's
            // 32-bit type code.
            EXPECT_EQ(data.GetTypeCode(0),
                      host::QuadChar(c.stream[0], c.stream[1], c.stream[2], c.stream[3]).AsUInt32())
                << c.mime;
            EXPECT_EQ(data.GetBytes(0), kJpegBytes) << c.mime;
        }
    }
}

TEST_F(ID3Tags, ReadingFromAContainerStream) {
    const Bytes mp3 = Tag23() + Mp3Audio();
    host::BinaryData data;
    ASSERT_EQ(data.Add(host::QuadChar("MP3 "), mp3), 0);
    // The reader is declared before the source, so it is destroyed after it, as OpenStream
    // requires of its data.
    KVSID3ContainerReader reader;
    ASSERT_EQ(reader.Open(data.get(), 0), 0);
    ID3TagSource source;
    ASSERT_EQ(source.OpenStream(reader).code(), 0);
    bool isPicture = false;
    EXPECT_EQ(source.Tags().InfoList("Artist", false, isPicture), "Art\xC3\xA9");
}

TEST_F(ID3Tags, WritingRoundTripsLatin1AndOtherTextsAsVersion23) {
    const Bytes audio = Mp3Audio();
    const std::string path = Write("w.mp3", Tag23() + audio);
    // The title has only Latin-1 characters; the artist has characters outside Latin-1, and so the
    // two are stored in different encodings, as the searches below check.
    ASSERT_EQ(Apply(path, "Name: Neu \xC3\xA9t\xC3\xA9\rArtist: \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\r"), 0);
    EXPECT_EQ(Read(path, "Name"), "Neu \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(Read(path, "Artist"), "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E");
    EXPECT_EQ(Read(path, "Genre"), "Rock"); // untouched frames stay
    EXPECT_EQ(Read(path, "@TXXX", true), "val");

    const Bytes file = ReadBytes(path);
    EXPECT_EQ(file[3], 3); // ID3v2.3
    // The non-Latin artist is UTF-16 with a byte-order mark, never UTF-8.
    const Bytes expectedFrame =
        ToBytes("TPE1") + BigEndian32(9) + Bytes{0, 0, 1, 0xFF, 0xFE, 0xE5, 0x65, 0x2C, 0x67};
    EXPECT_NE(std::search(file.begin(), file.end(), expectedFrame.begin(), expectedFrame.end()), file.end());
    // The Latin-1 title is stored as ISO-8859-1.
    const Bytes latin = ToBytes("TIT2") + BigEndian32(8) + Bytes{0, 0, 0} + ToBytes("Neu \xE9t\xE9");
    EXPECT_NE(std::search(file.begin(), file.end(), latin.begin(), latin.end()), file.end());
    EXPECT_NE(std::search(file.begin(), file.end(), audio.begin(), audio.end()),
              file.end()); // the audio is kept
}

TEST_F(ID3Tags, AnEmptyValueRemovesAndAnEmptyListEmptiesTheTag) {
    const Bytes audio = Mp3Audio();
    const std::string path = Write("r.mp3", Tag23() + audio);
    // "Name:" with nothing after it removes only the title frame; the artist stays.
    ASSERT_EQ(Apply(path, "Name:\r"), 0);
    EXPECT_FALSE(Read(path, "Name"));
    EXPECT_EQ(Read(path, "Artist"), "Art\xC3\xA9");

    ID3TagSource source;
    ASSERT_EQ(source.OpenFile(path).code(), 0);
    // An empty name with an empty value clears every frame. The tag then has no frames and no
    // ID3v1 value is left, so the file is written back as the audio alone.
    ASSERT_EQ(source.Tags().SetValue(1, "", "").code(), 0);
    ASSERT_TRUE(WriteID3Tags(source, path).ok());
    EXPECT_EQ(ReadBytes(path), audio); // no tag at all
    // A file with no tag at all gets a new one from a list.
    EXPECT_EQ(Apply(path, "Year: 2020"), 0);
    EXPECT_EQ(Read(path), "Year: 2020\r");
}

TEST_F(ID3Tags, SetValueErrors) {
    const std::string path = Write("e.mp3", Tag23() + Mp3Audio());
    ID3TagSource source;
    ASSERT_EQ(source.OpenFile(path).code(), 0);
    id3::ID3Tags& tags = source.Tags();
    // A first argument of 0 gives -43. Unknown names, Picture, CDID and an unknown code give -5240
    // when given a value, but an empty Picture value is accepted and removes the pictures.
    EXPECT_EQ(tags.SetValue(0, "Name", "x").code(), -43);
    EXPECT_EQ(tags.SetValue(1, "Nonsense", "x").code(), -5240);
    EXPECT_EQ(tags.SetValue(1, "Picture", "x").code(), -5240);
    EXPECT_EQ(tags.SetValue(1, "CDID", "x").code(), -5240);
    EXPECT_EQ(tags.SetValue(1, "@ZZZZ", "x").code(), -5240);
    EXPECT_EQ(tags.SetValue(1, "Picture", "").code(), 0); // removes the pictures
    EXPECT_FALSE(tags.Picture("Picture"));
}

TEST_F(ID3Tags, InformationListSyntax) {
    struct Case {
        const char* name;
        std::string list;
        int32_t status;
        std::optional<std::string> title;
    } cases[] = {
        {"plain", "Name: A", 0, "A"},
        {"blank lines and LF", "\r\n\n  Name:\tB  \n", 0, "B  "},
        {"blank value", "Name:  \t ", 0, std::nullopt},
        {"no colon", "Name A", -2740, "Title"},
        {"control character in the name", "Na\x01me: A", -2740, "Title"},
        {"non-ASCII name", "N\xC3\xA4me: A", -2740, "Title"},
        {"unknown name stops", "Name: C\rBogus: x\rArtist: y", -5240, "C"},
        {"a code", "@TIT2: D", 0, "D"},
    };
    // Each case starts from a fresh file, so a refused list leaves "Title". Blank lines, lone LFs
    // and blanks after the colon are skipped, but trailing blanks stay ("B  "), and a value of
    // blanks alone removes the frame. A malformed name gives -2740 before anything is set. An
    // unknown name gives -5240 and stops there, with earlier lines already applied, so the title
    // is "C".
    for (const Case& c : cases) {
        const std::string path = Write("l.mp3", Tag23() + Mp3Audio());
        ID3TagSource source;
        ASSERT_EQ(source.OpenFile(path).code(), 0);
        EXPECT_EQ(source.Tags().ApplyInfoList(1, c.list).code(), c.status) << c.name;
        bool isPicture = false;
        EXPECT_EQ(source.Tags().InfoList("Name", false, isPicture), c.title) << c.name;
    }
}

TEST_F(ID3Tags, AVersion24TagIsWrittenAsVersion23WhenEveryFrameSurvives) {
    const Bytes audio = Mp3Audio();
    const std::string kept = Write("k.mp3", Id3Tag(4, {Id3Frame(4, "TIT2", Utf8Text("\xE6\x97\xA5")),
                                                       Id3Frame(4, "TDRC", Latin1Text("2004-05-06")),
                                                       Id3Frame(4, "TSOP", Latin1Text("Sort"))}) +
                                                audio);
    ASSERT_EQ(Apply(kept, "Album: New"), 0);
    // Every frame has an ID3v2.3 form, so the tag is written as ID3v2.3: TDRC "2004-05-06" becomes
    // TYER "2004" and TDAT "0605" (day 06, then month 05).
    EXPECT_EQ(Read(kept, "", true),
              "@TIT2: \xE6\x97\xA5\r@TSOP: Sort\r@TALB: New\r@TYER: 2004\r@TDAT: 0605\r");
    EXPECT_EQ(ReadBytes(kept)[3], 3);
}

TEST_F(ID3Tags, AVersion24TagStaysVersion24WhenVersion23CannotHoldAFrame) {
    const Bytes rva2{'a', 0, 1, 0, 0, 0};
    const std::string path =
        Write("x.mp3", Id3Tag(4, {Id3Frame(4, "TIT2", Latin1Text("T")), Id3Frame(4, "RVA2", rva2),
                                  Id3Frame(4, "TMOO", Latin1Text("calm")),
                                  Id3Frame(4, "TDRL", Latin1Text("2001-02-03"))}) +
                           Mp3Audio());
    // RVA2 has no ID3v2.3 form, so the tag stays ID3v2.4 with every frame kept, and the year is
    // written as TDRC, not TYER.
    ASSERT_EQ(Apply(path, "Album: New\rYear: 2020"), 0);
    const Bytes file = ReadBytes(path);
    EXPECT_EQ(file[3], 4);
    EXPECT_EQ(Read(path, "", true), "@TIT2: T\r@TMOO: calm\r@TDRL: 2001-02-03\r@TALB: New\r@TDRC: 2020\r");
    // An ID3v2.4 frame size is sync-safe; the flags 0,0 precede the RVA2 body, which is kept
    // unchanged.
    const Bytes rva2Frame = ToBytes("RVA2") + SyncSafe(6) + Bytes{0, 0} + rva2;
    EXPECT_NE(std::search(file.begin(), file.end(), rva2Frame.begin(), rva2Frame.end()), file.end());
    // The year of an ID3v2.4 tag is its recording time.
    EXPECT_EQ(MutagenTags(path), "v2.4\nTIT2=T\nRVA2\nTMOO=calm\nTDRL=2001-02-03\nTALB=New\nTDRC=2020\n"
                                 "v1\nv1 TIT2=T\nv1 TALB=New\nv1 TYER=2020\n");
}

// The body of a tag with every 0xFF byte followed by a 0 byte, and the tag's unsynchronisation flag set.
Bytes Unsynchronised(const Bytes& tag) {
    Bytes body;
    for (auto it = tag.begin() + 10; it != tag.end(); ++it) {
        body.push_back(*it);
        if (*it == 0xFF)
            body.push_back(0);
    }
    // The header keeps the version byte, writes the revision as 0, and adds 0x80 to the flags. The
    // new body's size is given sync-safe, and the body has grown by one byte for each 0xFF, such
    // as the one that starts the TPE1 text.
    return ToBytes("ID3") + Bytes{tag[3], 0, uint8_t(tag[5] | 0x80)} + SyncSafe(uint32_t(body.size())) + body;
}

TEST_F(ID3Tags, TagsWithAnExtendedHeaderAreReadWholeAndWrittenWhole) {
    const std::vector<Bytes> frames23{Id3Frame(3, "TIT2", Latin1Text("Title")),
                                      Id3Frame(3, "TPE1", Latin1Text("\xFF\xE9t\xE9")),
                                      Id3Frame(3, "TCON", Latin1Text("(17)"))};
    const std::vector<Bytes> frames24{Id3Frame(4, "TIT2", Latin1Text("Title")),
                                      Id3Frame(4, "TPE1", Latin1Text("\xFF\xE9t\xE9")),
                                      Id3Frame(4, "TCON", Latin1Text("(17)"))};
    // An ID3v2.3 extended header's size leaves out its own four bytes: 6, or 10 with a CRC.
    const Bytes ext23 = BigEndian32(6) + Bytes{0, 0} + BigEndian32(16);
    // Flag 0x80 says a four-byte CRC follows the padding size of 16. The CRC holds a 0xFF byte,
    // which the unsynchronised case also follows with a 0.
    const Bytes ext23Crc = BigEndian32(10) + Bytes{0x80, 0} + BigEndian32(16) + BigEndian32(0x1234FF78);
    // An ID3v2.4 extended header's size counts the whole header.
    const Bytes ext24 = SyncSafe(6) + Bytes{1, 0};
    struct Case {
        const char* name;
        Bytes tag;
    } cases[] = {
        {"v2.3", Id3Tag(3, frames23, 16, 0x40, ext23)},
        {"v2.3 with a CRC", Id3Tag(3, frames23, 16, 0x40, ext23Crc)},
        {"v2.3 unsynchronised", Unsynchronised(Id3Tag(3, frames23, 16, 0x40, ext23Crc))},
        {"v2.4", Id3Tag(4, frames24, 16, 0x40, ext24)},
    };
    // Each tag has 16 bytes of padding, matching the padding size in its ID3v2.3 extended header,
    // and the header flag 0x40 for an extended header.
    for (const Case& c : cases) {
        const std::string path = Write("ext.mp3", c.tag + Mp3Audio());
        // The leading 0xFF of the artist reads as ÿ in UTF-8 (C3 BF), the same in every case,
        // including the unsynchronised one.
        EXPECT_EQ(Read(path), "Name: Title\rArtist: \xC3\xBF\xC3\xA9t\xC3\xA9\rGenre: Rock\r") << c.name;
        ASSERT_EQ(Apply(path, "Album: New"), 0) << c.name;
        EXPECT_EQ(Read(path, "", true),
                  "@TIT2: Title\r@TPE1: \xC3\xBF\xC3\xA9t\xC3\xA9\r@TCON: Rock\r@TALB: New\r")
            << c.name;
        // All four are written as ID3v2.3, the ID3v2.4 one included, since all its frames survive.
        // TCON keeps its raw "(17)", while the new ID3v1 tag holds genre 17.
        EXPECT_EQ(MutagenTags(path),
                  "v2.3\nTIT2=Title\nTPE1=\xC3\xBF\xC3\xA9t\xC3\xA9\nTCON=(17)\nTALB=New\n"
                  "v1\nv1 TIT2=Title\nv1 TPE1=\xC3\xBF\xC3\xA9t\xC3\xA9\nv1 TALB=New\nv1 TCON=17\n")
            << c.name;
    }
}

TEST_F(ID3Tags, FramesAfterAnEmptyFrameOrABrokenIdAreRead) {
    struct Case {
        const char* name;
        int version;
        Bytes odd;
        bool writable;
    } cases[] = {
        {"empty v2.3 frame", 3, Id3Frame(3, "TIT1", {}), true},
        {"empty v2.4 frame", 4, Id3Frame(4, "TIT1", {}), true},
        {"empty v2.2 frame", 2, Id3Frame(2, "TT1", {}), true},
        {"lower-case id", 3, Id3Frame(3, "tit1", Latin1Text("x")), false},
        {"id with a control character", 4, Id3Frame(4, "TIT\x7F", Latin1Text("x")), false},
        {"v2.2 id with a blank", 2, Id3Frame(2, "T 1", Latin1Text("x")), false},
    };
    // An empty frame is dropped, and the tag can still be written. A frame with a malformed id
    // (lower case, a control character, a blank) is skipped when read, but it makes a write fail.
    // In every case the frames after it are still read.
    for (const Case& c : cases) {
        const bool v22 = c.version == 2;
        const Bytes tag =
            Id3Tag(c.version, {Id3Frame(c.version, v22 ? "TT2" : "TIT2", Latin1Text("Title")), c.odd,
                               Id3Frame(c.version, v22 ? "TP1" : "TPE1", Latin1Text("Artist")),
                               Id3Frame(c.version, v22 ? "TAL" : "TALB", Latin1Text("Album"))}) +
            Mp3Audio();
        const std::string path = Write("odd.mp3", tag);
        EXPECT_EQ(Read(path), "Name: Title\rArtist: Artist\rAlbum: Album\r") << c.name;
        std::string problem;
        if (c.writable) {
            ASSERT_EQ(Apply(path, "Year: 2001", &problem), 0) << c.name;
            EXPECT_EQ(Read(path), "Name: Title\rArtist: Artist\rAlbum: Album\rYear: 2001\r") << c.name;
        } else {
            // The frame cannot be carried over: nothing is written rather than the frame lost.
            EXPECT_EQ(Apply(path, "Year: 2001", &problem), -1) << c.name;
            EXPECT_EQ(problem, "the tag holds frames that could not be read") << c.name;
            // A refused write leaves the file byte for byte as it was.
            EXPECT_EQ(ReadBytes(path), tag) << c.name;
        }
    }
}

TEST_F(ID3Tags, ATagWhoseFramesWereNotAllReadIsNotRewritten) {
    const Bytes title = Id3Frame(3, "TIT2", Latin1Text("Title"));
    Bytes frameTooLong = Id3Frame(3, "TPE1", Latin1Text("Artist"));
    // This sets the lowest size byte to 64, while only 7 body bytes (encoding byte and "Artist")
    // follow, and the tag has no padding, so the frame runs past the tag.
    frameTooLong[7] = 0x40;
    Bytes cutHeader = Id3Frame(3, "TPE1", Latin1Text("Artist"));
    // This keeps only the id and two of the four size bytes of the 10-byte frame header.
    cutHeader.resize(6);
    struct Case {
        const char* name;
        Bytes tag;
        std::optional<std::string> title;
    } cases[] = {
        {"a frame running past the tag", Id3Tag(3, {title, frameTooLong}, 0), "Title"},
        {"a frame header cut short", Id3Tag(3, {title, cutHeader}, 0), "Title"},
        {"an extended header larger than the tag",
         Id3Tag(3, {title}, 0, 0x40, BigEndian32(1000) + Bytes(6, 0)), std::nullopt},
    };
    for (const Case& c : cases) {
        const Bytes file = c.tag + Mp3Audio();
        const std::string path = Write("cut.mp3", file);
        // The title is still read when a later frame is broken. An extended header that claims
        // 1000 bytes hides every frame, so the title is nullopt.
        EXPECT_EQ(Read(path, "Name"), c.title) << c.name;
        std::string problem;
        EXPECT_EQ(Apply(path, "Album: New", &problem), -1) << c.name;
        EXPECT_EQ(problem, "the tag holds frames that could not be read") << c.name;
        // The write is refused with the same message in every case, and the file is left as it
        // was.
        EXPECT_EQ(ReadBytes(path), file) << c.name;
    }
}

TEST_F(ID3Tags, GenresAreStoredAsGiven) {
    struct Case {
        const char* genre;
        std::optional<std::string> shown;
    } cases[] = {
        {"17", "17"}, {"255", "255"}, {"(17)", "Rock"}, {"(17)Rock", "(17)Rock"}, {"Indie Pop", "Indie Pop"},
    };
    for (const Case& c : cases) {
        const std::string path = Write("g.mp3", Tag23() + Mp3Audio());
        // TCON holds the text exactly as given. Only "(17)" on its own is shown by name; "17",
        // "255" and "(17)Rock" are shown as stored.
        ASSERT_EQ(Apply(path, std::string("Genre: ") + c.genre), 0) << c.genre;
        EXPECT_EQ(Read(path, "Genre"), c.shown) << c.genre;
        const Bytes file = ReadBytes(path);
        const Bytes frame =
            ToBytes("TCON") + BigEndian32(uint32_t(strlen(c.genre) + 1)) + Bytes{0, 0} + Latin1Text(c.genre);
        EXPECT_NE(std::search(file.begin(), file.end(), frame.begin(), frame.end()), file.end()) << c.genre;
    }
}

TEST_F(ID3Tags, TheVersion1TagIsWrittenFromTheNewValues) {
    const Bytes audio = Mp3Audio();
    // A file without an ID3v1 tag gets one; texts outside Latin-1 become question marks.
    const std::string fresh = Write("fresh.mp3", Tag23() + audio);
    ASSERT_EQ(Apply(fresh, "Name: N\xC3\xA9w\rTrack: 7/12"), 0);
    const std::string tags = MutagenTags(fresh);
    EXPECT_EQ(tags.substr(std::min(tags.find("v1\n"), tags.size())),
              "v1\nv1 TIT2=N\xC3\xA9w\nv1 TPE1=Art\xC3\xA9\nv1 TALB=Alb\xC3\xBCm ??\nv1 TYER=2004\n"
              "v1 COMM=Line1\r\nLine2 #&\nv1 TRCK=7\nv1 TCON=17\n");
    Bytes file = ReadBytes(fresh);
    // An ID3v1 tag is 128 bytes at the very end; the audio must end exactly where it begins.
    ASSERT_GT(file.size(), audio.size() + 128);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), file.end() - 128 - std::ptrdiff_t(audio.size())));

    // An ID3v1 tag that contradicts the ID3v2 tag takes the ID3v2 values; a value removed from the ID3v2
    // tag leaves it; what only the ID3v1 tag held stays.
    const Bytes both =
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title")), Id3Frame(3, "TPE1", Latin1Text("Artist")),
                   Id3Frame(3, "TALB", Latin1Text("Album"))}) +
        audio + Id3v1Tag("Old title", "Old artist", "Old album", "1999", "only in v1", 5, 0);
    // The ID3v1 track 5 and genre 0 come from the last two arguments of Id3v1Tag.
    const std::string old = Write("old.mp3", both);
    // Removing Artist drops it from both tags. The ID3v2 title and album replace the old ID3v1
    // ones. The year becomes 2020, and the comment, track 5 and genre 0 that only ID3v1 held stay.
    ASSERT_EQ(Apply(old, "Artist:\rYear: 2020"), 0);
    EXPECT_EQ(MutagenTags(old), "v2.3\nTIT2=Title\nTALB=Album\nTYER=2020\n"
                                "v1\nv1 TIT2=Title\nv1 TALB=Album\nv1 TYER=2020\nv1 COMM=only in v1\n"
                                "v1 TRCK=5\nv1 TCON=0\n");
    file = ReadBytes(old); // one ID3v1 tag in place of the old one
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), file.end() - 128 - std::ptrdiff_t(audio.size())));

    // Emptying the ID3v2 tag empties the ID3v1 tag of the same values: no tag is left.
    const std::string same = Write("same.mp3", Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title"))}) + audio +
                                                   Id3v1Tag("Title", "", "", "", "", 0, 255));
    // The ID3v1 tag's genre 255 counts as no value, since once the title is removed the file ends
    // up as the audio alone.
    ASSERT_EQ(Apply(same, "Name:"), 0);
    EXPECT_EQ(ReadBytes(same), audio);
}

TEST_F(ID3Tags, ATagThatGrowsKeepsEveryAudioByte) {
    const Bytes audio = Mp3Audio();
    const std::string path = Write("grow.mp3", Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("T"))}, 0) + audio);
    // The tag has no padding, so a 3000-character comment cannot fit in place and the tag must
    // grow in front of the audio.
    ASSERT_EQ(Apply(path, "Comment: " + std::string(3000, 'c')), 0);
    const Bytes file = ReadBytes(path);
    ASSERT_GT(file.size(), audio.size() + 3000);
    // The tag size is the sync-safe number in bytes 6 to 9, 7 bits each, plus the 10-byte header.
    // The audio must follow it exactly, up to the 128-byte ID3v1 tag.
    const size_t tagSize =
        10 + (size_t{file[6]} << 21 | size_t{file[7]} << 14 | size_t{file[8]} << 7 | file[9]);
    EXPECT_EQ(Bytes(file.begin() + static_cast<std::ptrdiff_t>(tagSize), file.end() - 128), audio);
    EXPECT_EQ(Read(path, "Name"), "T");
}

TEST_F(ID3Tags, ATagKeepsItsRoomWhenTheNewFramesFitInIt) {
    // 2000 bytes of padding are less than 1% of the file: TagLib keeps such room.
    const Bytes audio = Mp3Audio(1000);
    const Bytes tag = Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("Title"))}, 2000);
    const std::string path = Write("room.mp3", tag + audio);
    ASSERT_EQ(Apply(path, "Name: Other"), 0);
    const Bytes file = ReadBytes(path);
    // "Title" and "Other" are the same length, so the new frames fit in the old room. The tag
    // keeps its size, and only the 128-byte ID3v1 tag is added.
    ASSERT_EQ(file.size(), tag.size() + audio.size() + 128); // and an ID3v1 tag
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), file.begin() + std::ptrdiff_t(tag.size())));
}

TEST_F(ID3Tags, ATagClaimingMoreThanTheFileIsNotRewritten) {
    Bytes tagged = Tag23() + Mp3Audio();
    // 0x7F in byte 8 adds 127 × 128 = 16256 bytes to the tag's sync-safe size.
    tagged[8] = 0x7F; // the tag's size now covers the audio and more
    const std::string path = Write("long.mp3", tagged);
    std::string problem;
    EXPECT_EQ(Apply(path, "Album: New", &problem), -1);
    EXPECT_EQ(problem, "the tag runs past the end of the file");
    // The file is checked before anything is written, so it keeps every byte.
    EXPECT_EQ(ReadBytes(path), tagged);
}

TEST_F(ID3Tags, EncryptedFramesAreNeverWrittenBackAsPlainData) {
    const Bytes tagged =
        Id3Tag(3, {Id3Frame(3, "TIT2", Latin1Text("T")), Id3Frame(3, "PRIV", Bytes{0x81, 1, 2, 3}, 0x0040)}) +
        Mp3Audio();
    const std::string path = Write("enc.mp3", tagged);
    std::string problem;
    // The write is refused with the encrypted frame named in the message, and the file keeps every
    // byte.
    EXPECT_EQ(Apply(path, "Album: New", &problem), -1);
    EXPECT_EQ(problem, "the frames PRIV cannot be written unchanged");
    EXPECT_EQ(ReadBytes(path), tagged);
}

TEST_F(ID3Tags, Version22PicturesGetTheirMimeTypeWhenWritten) {
    const Bytes pic22 = Bytes{0} + ToBytes("PNG") + Bytes{3} + ToBytes("c") + Bytes{0} + kJpegBytes;
    const std::string path =
        Write("p22.mp3",
              Id3Tag(2, {Id3Frame(2, "TT2", Latin1Text("Old")), Id3Frame(2, "PIC", pic22)}) + Mp3Audio());
    ASSERT_EQ(Apply(path, "Album: A"), 0);
    // When written as ID3v2.3, the PIC frame's "PNG" format becomes the MIME type image/png under
    // APIC.
    EXPECT_EQ(Read(path, "", true), "@TIT2: Old\r@APIC: image/png\r@TALB: A\r");
}

TEST_F(ID3Tags, WritingKeepsPermissionsAndLeavesNoTemporaryFile) {
    const std::string path = Write("perm.mp3", Tag23() + Mp3Audio());
    ASSERT_EQ(chmod(path.c_str(), 0604), 0);
    // Mode 0604 differs from the usual default, so keeping it shows that the mode comes from the
    // old file.
    ASSERT_EQ(Apply(path, "Name: X"), 0);
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0604u);
    // The folder held only this file before, so a count of 1 shows that the write left no
    // temporary file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
}

} // namespace
} // namespace vell::bodies
