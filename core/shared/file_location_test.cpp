/*
 * Tests the folder-path vector, the bounded string and the file-location record built from them,
 * reading the vector's raw byte area where the layout itself is what is checked. Each vector
 * record is a six-byte header (name length plus one, record size, back link to the previous
 * record) followed by the name and its terminator, so "a" takes 6 + 2 = 8 bytes of the 1024-byte
 * area. The location tests build a record with MakeLocation, step it up with FileSpecToParent, and
 * check which part FileSpecItemName then reports.
 */
#include "core/shared/file_location.h"

#include "core/texts/safe_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vell {
namespace {

// Copies the 16-bit field out with memcpy, since a record size of 7 plus the name length can put a
// record at an odd offset ("ab" takes 9 bytes).
uint16_t U16At(const pseudovector& v, uint32_t offset) {
    uint16_t value;
    std::memcpy(&value, v.data + offset, sizeof value);
    return value;
}

// The back link sits four bytes into the header and is signed: 0 for the first record, minus the
// previous record's size for every later one.
int16_t BackLinkAt(const pseudovector& v, uint32_t offset) {
    return static_cast<int16_t>(U16At(v, offset + 4));
}

// Reads every record by index up to Count, giving the names in order for whole-list comparisons.
std::vector<std::string> Names(const pseudovector& v) {
    std::vector<std::string> names;
    for (uint32_t i = 0; i < v.Count(); ++i)
        names.push_back(v.At(i));
    return names;
}

// A fresh vector of the given names.
pseudovector Make(std::initializer_list<const char*> names) {
    pseudovector v;
    v.Clear();
    // Each push is checked, so a name that does not fit fails the calling test instead of being
    // dropped quietly.
    for (const char* name : names)
        EXPECT_TRUE(v.Push(name));
    return v;
}

// A default record has state constructed, no flags, empty texts and a vector whose whole 1024-byte
// area is free; reads past the records answer an empty name.
TEST(XFileSpec, AnEmptyRecord) {
    XFileSpec location;
    EXPECT_EQ(location.state, XFileSpec::kConstructed);
    EXPECT_EQ(location.flags, 0u);
    EXPECT_TRUE(location.volume.empty());
    EXPECT_TRUE(location.name.empty());
    EXPECT_EQ(location.folders.Count(), 0u);
    EXPECT_EQ(location.folders.freeBytes, 1024u);
    EXPECT_EQ(location.folders.At(0), "");
    EXPECT_EQ(location.folders.Last(), "");
}

TEST(XFileSpec, CopiesKeepTheirOwnState) {
    XFileSpec a;
    a.flags = XFileSpec::kOnBootVolume;
    a.volume.Assign("Disk");
    ASSERT_TRUE(a.folders.Push("Users"));
    a.name.Assign("a.txt");
    XFileSpec b(a);
    EXPECT_EQ(b.state, XFileSpec::kConstructed);
    // The copy constructor sets its own state but copies everything else: the compare runs from
    // flags to the end of the record, that is, all but the leading int32 state.
    EXPECT_EQ(std::memcmp(&a.flags, &b.flags, sizeof(XFileSpec) - sizeof(int32_t)), 0);

    XFileSpec c;
    c.state = 7;
    // Assignment copies the contents but leaves the target's state, here the marker 7, as it was.
    c = a;
    EXPECT_EQ(c.state, 7) << "assignment keeps the state";
    EXPECT_EQ(c.folders.At(0), "Users");
    EXPECT_EQ(c.name, "a.txt");
}

TEST(Pseudovector, PushLaysOutRecordsAndBackLinks) {
    pseudovector v = Make({"a", "b", "c"});
    EXPECT_EQ(v.Count(), 3u);
    // Three one-letter names at 8 bytes each end at 24 and leave 1024 - 24 = 1000 bytes free; the
    // last record starts at 16.
    EXPECT_EQ(v.endOffset, 24u);
    EXPECT_EQ(v.freeBytes, 1000u);
    EXPECT_EQ(v.lastOffset, 16u);
    // Each later record links back by the size of the one before it, so both back links are -8.
    EXPECT_EQ(BackLinkAt(v, 0), 0);
    EXPECT_EQ(BackLinkAt(v, 8), -8);
    EXPECT_EQ(BackLinkAt(v, 16), -8);
    EXPECT_EQ(U16At(v, 0), 2); // name length + 1
    EXPECT_EQ(U16At(v, 2), 8); // record size
    EXPECT_EQ(Names(v), (std::vector<std::string>{"a", "b", "c"}));
    // Index 3 is one past the last record and answers an empty name.
    EXPECT_EQ(v.At(3), "");
    EXPECT_EQ(v.Last(), "c");
}

TEST(Pseudovector, PopZeroesTheRecord) {
    pseudovector v = Make({"a", "b", "c"});
    v.Pop();
    EXPECT_EQ(v.Count(), 2u);
    EXPECT_EQ(v.endOffset, 16u);
    EXPECT_EQ(v.lastOffset, 8u);
    EXPECT_EQ(v.freeBytes, 1008u);
    // Pop zeroes the removed record's 8 bytes, so after the last pop the whole area is zero again,
    // as checked below.
    for (uint32_t i = 16; i < 24; ++i)
        EXPECT_EQ(v.data[i], 0) << i;
    v.Pop();
    v.Pop();
    EXPECT_EQ(v.Count(), 0u);
    EXPECT_EQ(v.freeBytes, 1024u);
    EXPECT_EQ(v.endOffset, 0u);
    v.Pop(); // nothing when empty
    EXPECT_EQ(v.Count(), 0u);
    for (uint8_t byte : v.data)
        ASSERT_EQ(byte, 0);
}

TEST(Pseudovector, InsertInFront) {
    pseudovector v = Make({"Users"});
    // Inserting at firstOffset shifts "Users" behind the new 6 + 7 + 1 = 14-byte record, so it
    // starts at 14 and links back by -14; the end moves to 14 + 12 = 26.
    ASSERT_TRUE(v.Insert(v.firstOffset, "Volumes"));
    EXPECT_EQ(Names(v), (std::vector<std::string>{"Volumes", "Users"}));
    EXPECT_EQ(BackLinkAt(v, 0), 0);
    EXPECT_EQ(BackLinkAt(v, 14), -14);
    EXPECT_EQ(v.lastOffset, 14u);
    EXPECT_EQ(v.endOffset, 26u);
    EXPECT_EQ(v.freeBytes, 998u);
    v.Pop();
    EXPECT_EQ(Names(v), (std::vector<std::string>{"Volumes"}));

    pseudovector empty = Make({});
    // On an empty vector offset 0 is both the first record and the end, so Insert there acts as a
    // push.
    ASSERT_TRUE(empty.Insert(0, "x"));
    EXPECT_EQ(Names(empty), (std::vector<std::string>{"x"}));
}

TEST(Pseudovector, InsertInTheMiddleAndAtTheEnd) {
    pseudovector v = Make({"a", "c"});
    // Offset 8 is where "c" starts: "b" goes in there and "c" moves to 16, its back link still -8
    // because "b" is also 8 bytes long.
    ASSERT_TRUE(v.Insert(8, "b"));
    EXPECT_EQ(Names(v), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(BackLinkAt(v, 8), -8);
    EXPECT_EQ(BackLinkAt(v, 16), -8);
    // Inserting at endOffset appends, so Last then reports the new name.
    ASSERT_TRUE(v.Insert(v.endOffset, "d"));
    EXPECT_EQ(Names(v), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(v.Last(), "d");
    EXPECT_FALSE(v.Insert(3, "x")) << "not the start of a record";
    EXPECT_FALSE(v.Insert(900, "x")) << "beyond the records";
    // Both refused inserts leave the vector unchanged.
    EXPECT_EQ(v.Count(), 4u);
}

TEST(Pseudovector, NamesThatDoNotFitAreRefused) {
    pseudovector v = Make({});
    EXPECT_FALSE(v.Push(std::string(1018, 'n').c_str())) << "needs 1025 bytes";
    EXPECT_EQ(v.Count(), 0u);
    // 1017 characters take 6 + 1017 + 1 = 1024 bytes, exactly the whole area, leaving nothing
    // free.
    EXPECT_TRUE(v.Push(std::string(1017, 'n').c_str()));
    EXPECT_EQ(v.freeBytes, 0u);
    EXPECT_EQ(v.At(0).size(), 1017u);
    // Once the area is full even an empty name, needing 7 bytes, is refused by both Push and
    // Insert.
    EXPECT_FALSE(v.Push(""));
    EXPECT_FALSE(v.Insert(0, ""));
    EXPECT_EQ(v.Count(), 1u);
}

TEST(Pseudovector, AMalformedAreaIsNeverReadOutside) {
    // The area may come from another process: sizes that point outside give empty answers.
    pseudovector v = Make({"a", "b"});
    // A size of 0xFFFF in the second record's header (offset 8 + 2) runs past the area, so At,
    // Last and Pop all refuse that record and the count stays 2.
    uint16_t hugeSize = 0xFFFF;
    std::memcpy(v.data + 8 + 2, &hugeSize, sizeof hugeSize);
    EXPECT_EQ(v.At(1), "");
    EXPECT_EQ(v.Last(), "");
    v.Pop();
    EXPECT_EQ(v.Count(), 2u);

    pseudovector w = Make({"a"});
    // An end offset beyond the 1024-byte area makes At answer empty, Push fail and Pop remove
    // nothing.
    w.endOffset = 5000;
    EXPECT_EQ(w.At(0), "");
    EXPECT_FALSE(w.Push("b"));
    w.Pop();
    EXPECT_EQ(w.Count(), 1u);
}

TEST(Pseudostring, CutsAt127BytesOnACharacterBoundary) {
    pseudostring s;
    EXPECT_TRUE(s.Assign("name"));
    EXPECT_EQ(s, "name");
    // 200 bytes are cut to the 127-byte limit, and Assign reports the cut by answering false.
    EXPECT_FALSE(s.Assign(std::string(200, 'x')));
    EXPECT_EQ(s.length(), 127u);

    std::string euros;
    for (int i = 0; i < 50; ++i)
        euros += "\xE2\x82\xAC"; // 3 bytes each: 127 bytes would split the 43rd
    EXPECT_FALSE(s.Assign(euros));
    // The cut falls back to 42 whole 3-byte characters, 126 bytes, rather than keeping a partial
    // 43rd.
    EXPECT_EQ(s.length(), 126u);
    // Utf8CutLength agrees that the kept text already ends on a character boundary.
    EXPECT_EQ(Utf8CutLength(s.c_str(), s.length()), s.length());
    for (size_t i = s.length(); i < sizeof s.text; ++i)
        ASSERT_EQ(s.text[i], 0) << "bytes after the terminator are zero";

    // The length argument takes only the first 3 bytes of the text.
    EXPECT_TRUE(s.Assign("abcdef", 3));
    EXPECT_EQ(s, "abc");
    EXPECT_TRUE(s.Append("d"));
    EXPECT_EQ(s, "abcd");
    // Append cuts the same way: 4 + 41 × 3 = 127 bytes fit, the 42nd character does not, and the
    // cut answers false.
    EXPECT_FALSE(s.Append(euros.c_str()));
    EXPECT_EQ(s.length(), 127u) << "four letters and 41 whole euro signs";
    EXPECT_TRUE(s.Assign(s.c_str() + 1)) << "a text that lies inside the string itself";
    EXPECT_EQ(s.length(), 126u);
    EXPECT_TRUE(s.Append("\xC3\xA4") == false) << "two bytes do not fit in one";
    // A refused append leaves the text as it was.
    EXPECT_EQ(s.length(), 126u);
}

// Builds a location on volume "Disk"; folder pushes are checked, but the name's Assign result is
// not, so a name over 127 bytes would be cut without notice.
XFileSpec MakeLocation(std::initializer_list<const char*> folders, const char* name) {
    XFileSpec location;
    location.volume.Assign("Disk");
    for (const char* folder : folders)
        EXPECT_TRUE(location.folders.Push(folder));
    location.name.Assign(name);
    return location;
}

TEST(FileSpecToParent, WalksUpToTheVolumeRoot) {
    XFileSpec location = MakeLocation({"Users", "x"}, "a.txt");
    // With a name present, the last folder becomes the name and is popped: "x" replaces "a.txt".
    FileSpecToParent(location);
    EXPECT_EQ(Names(location.folders), (std::vector<std::string>{"Users"}));
    EXPECT_EQ(location.name, "x");
    FileSpecToParent(location);
    EXPECT_EQ(location.folders.Count(), 0u);
    EXPECT_EQ(location.name, "Users");
    // With no folders left the name is cleared, leaving the volume root; a further call changes
    // nothing and the volume stays.
    FileSpecToParent(location);
    EXPECT_EQ(location.folders.Count(), 0u);
    EXPECT_TRUE(location.name.empty());
    FileSpecToParent(location);
    EXPECT_TRUE(location.name.empty());
    EXPECT_EQ(location.volume, "Disk");
}

TEST(FileSpecToParent, ARecordThatDesignatesAFolder) {
    XFileSpec location = MakeLocation({"Users", "x", "y"}, "");
    // A record with an empty name designates its last folder, so its parent drops "y" and then
    // moves "x" up into the name.
    FileSpecToParent(location);
    EXPECT_EQ(Names(location.folders), (std::vector<std::string>{"Users"}));
    EXPECT_EQ(location.name, "x");
    XFileSpec one = MakeLocation({"Users"}, "");
    // One folder and no name: the parent is the volume root, with both parts empty.
    FileSpecToParent(one);
    EXPECT_EQ(one.folders.Count(), 0u);
    EXPECT_TRUE(one.name.empty());
}

TEST(FileSpecToParent, AFolderNameTooLongForANameStaysAFolder) {
    std::string longFolder(200, 'f');
    XFileSpec location = MakeLocation({"Users", longFolder.c_str()}, "a.txt");
    // A 200-byte folder cannot become a 127-byte name without a cut, so it stays among the folders
    // and the name is cleared, making the record designate that folder.
    FileSpecToParent(location);
    EXPECT_EQ(Names(location.folders), (std::vector<std::string>{"Users", longFolder}));
    EXPECT_TRUE(location.name.empty()) << "the record designates the long folder itself, uncut";
    EXPECT_EQ(FileSpecItemName(location), longFolder);
    // The name is now empty, so this step takes the folder-record path: the long folder is popped
    // and "Users" becomes the name.
    FileSpecToParent(location);
    EXPECT_EQ(location.folders.Count(), 0u);
    EXPECT_EQ(location.name, "Users");
}

TEST(FileSpecItemName, NameElseLastFolderElseVolume) {
    EXPECT_EQ(FileSpecItemName(MakeLocation({"Users", "x"}, "a.txt")), "a.txt");
    EXPECT_EQ(FileSpecItemName(MakeLocation({"Users", "x"}, "")), "x");
    // With neither a name nor folders, the volume name is the answer.
    EXPECT_EQ(FileSpecItemName(MakeLocation({}, "")), "Disk");
}

} // namespace
} // namespace vell
