/*
 * Drives the ID3Tags that NewID3Tags gives: before any read, every query is empty and every change
 * answers -1; after reading 64 bytes with no tag, a second read is refused, and setting Name
 * renders an ID3v2.3 tag holding a TIT2 frame.
 */
#include "media/id3/id3_tags.h"

#include "media/id3/taglib/text_source.h"

#include <gtest/gtest.h>

namespace vell::id3 {
namespace {

using testing::TextSource;

// A module that does not load counts as a test failure, and the null it returns lets the caller's
// ASSERT stop the test.
std::unique_ptr<ID3Tags> NewTags() {
    Result<std::unique_ptr<ID3Tags>> tags = NewID3Tags();
    EXPECT_TRUE(tags.ok()) << tags.status();
    return tags.ok() ? std::move(*tags) : nullptr;
}

// A tag that was never read answers nothing and changes nothing; one object reads one piece of data.
TEST(ID3Engine, NothingBeforeAReadAndOneReadAnObject) {
    std::unique_ptr<ID3Tags> tags = NewTags();
    ASSERT_TRUE(tags);
    bool isPicture = false;
    EXPECT_FALSE(tags->InfoList("", false, isPicture));
    EXPECT_FALSE(tags->Picture("Picture"));
    EXPECT_EQ(tags->SetValue(1, "Name", "x").code(), -1);
    EXPECT_EQ(tags->ApplyInfoList(1, "Name: x").code(), -1);
    EXPECT_EQ(tags->Render().status().code(), -1);
    TextSource file("not an MP3");
    EXPECT_EQ(tags->PlanFileUpdate(file).status().code(), -1);

    TextSource plain(std::string(64, 'x'));
    ASSERT_EQ(tags->Read(plain).code(), 0); // no tag: a new one is written
    EXPECT_FALSE(tags->InfoList("", false, isPicture));
    EXPECT_EQ(tags->Read(plain).code(), -1);
    ASSERT_EQ(tags->SetValue(plain.Size(), "Name", "T").code(), 0);
    Result<std::vector<uint8_t>> rendered = tags->Render();
    ASSERT_TRUE(rendered.ok()) << rendered.status();
    const std::string bytes(rendered->begin(), rendered->end());
    // An ID3v2 header starts with "ID3" and the major version, 3 here.
    EXPECT_EQ(bytes.substr(0, 4), std::string("ID3\x03", 4));
    EXPECT_NE(bytes.find("TIT2"), std::string::npos);
}

} // namespace
} // namespace vell::id3
