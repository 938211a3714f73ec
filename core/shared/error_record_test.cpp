/*
 * Tests the last-error record against a fresh globals record per fixture test. The tests cover
 * where the record lives and how codes and messages gain the context prefix. They also cover
 * cutting to 511 bytes on character boundaries, appending, self-assignment of messages, copying
 * and code comparisons. Formatting into a small buffer, the stand-by record without globals, the
 * byte-zeroing Clear and the four-character status mapping are tested too.
 */
#include "core/shared/error_record.h"

#include "core/shared/globals.h"
#include "core/texts/safe_strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace vell {
namespace {

// Every test runs against its own globals record, as the plug-in does after Init.
class ErrorRecordTest : public ::testing::Test {
protected:
    // The record is initialized before it is published as the shared globals. TearDown clears the
    // pointer, so the globals freed with the fixture are not reached afterwards.
    void SetUp() override {
        InitSharedGlobals(globals_.get());
        SetSharedGlobals(globals_.get());
    }
    void TearDown() override { SetSharedGlobals(nullptr); }

    std::unique_ptr<VELLARIONGLOBALS> globals_ = std::make_unique<VELLARIONGLOBALS>();
};

// True when the text fits in 511 bytes and Utf8CutLength keeps its full length, so no character
// was split at the end.
bool IsCleanUtf8Cut(const char* text) {
    size_t length = std::strlen(text);
    return length <= 511 && Utf8CutLength(text, length) == length;
}

TEST_F(ErrorRecordTest, TheRecordIsTheOneInTheGlobals) {
    EXPECT_EQ(GetLastErrorRecord(), &globals_->lastError);
    BeginErrorContext("Vell_ExtractInfo").AssignCode(-50);
    EXPECT_EQ(globals_->lastError.code, -50);
    EXPECT_EQ(GetLastErrorCode(), -50);
    EXPECT_STREQ(GetLastErrorMessage(), "Vell_ExtractInfo: Wrong parameter(s).");
}

TEST_F(ErrorRecordTest, CodesTakeTheirTextWithTheContextInFront) {
    struct Case {
        int32_t code;
        const char* message;
    };
    // 12345 and -118 have no table text and give just "F: ". -110 and -117 share one text.
    const Case cases[] = {
        {0, "F: No error."},
        {12345, "F: "},
        {-43, "F: File was not found."},
        {-110, "F: A serious memory related error has occured. Contact developer, please."},
        {-117, "F: A serious memory related error has occured. Contact developer, please."},
        {-118, "F: "},
        {-2024, "F: Attempt to perform editing at illegal state."},
        {static_cast<int32_t>(0x80000007), "F: Operation canceled by the user."},
        {static_cast<int32_t>(0x8000FFFF), "F: Unknown error."},
    };
    for (const Case& c : cases) {
        KVSError& record = BeginErrorContext("F");
        // AssignCode answers the same record, so calls can be chained.
        EXPECT_EQ(&record.AssignCode(c.code), &record);
        EXPECT_STREQ(record.GetMessage(), c.message) << c.code;
        EXPECT_EQ(record.GetCode(), c.code);
    }
}

TEST_F(ErrorRecordTest, AnEmptyContextStillGivesTheSeparator) {
    // A null context is stored as empty, yet the ": " separator is still added.
    KVSError& record = BeginErrorContext(nullptr);
    record.SetMessage("text");
    EXPECT_STREQ(record.GetMessage(), ": text");
    EXPECT_EQ(record.GetCode(), 0);
}

TEST_F(ErrorRecordTest, SucceedingLeavesOnlyTheContext) {
    BeginErrorContext("Vell_Set").AssignCode(-43);
    KVSError& record = BeginErrorContext("Vell_Get");
    EXPECT_EQ(record.GetCode(), 0);
    EXPECT_STREQ(record.GetMessage(), "");
    EXPECT_STREQ(record.GetContext(), "Vell_Get");
    char text[64];
    // A succeeding call leaves code 0 and an empty message, so only "$0:" is formatted.
    FormatLastError(text, sizeof text);
    EXPECT_STREQ(text, "$0:");
}

TEST_F(ErrorRecordTest, LongContextsAndMessagesAreCutToWholeCharacters) {
    // The 600-byte context is cut to 511 bytes; the following "context: text" message overflows
    // and is cut to 511 too.
    KVSError& record = BeginErrorContext(std::string(600, 'c').c_str());
    EXPECT_EQ(std::strlen(record.GetContext()), 511u);
    record.SetMessage("text");
    EXPECT_EQ(std::strlen(record.GetMessage()), 511u);

    // Contexts and texts of two-byte characters: 511 bytes would split one.
    std::string umlauts;
    for (int i = 0; i < 400; ++i)
        umlauts += "\xC3\xA4";
    record.SetContext(umlauts.c_str());
    // The 400 two-byte characters make 800 bytes. Keeping 511 bytes would split the 256th
    // character, so only 510 bytes (255 characters) are kept.
    EXPECT_EQ(std::strlen(record.GetContext()), 510u);
    EXPECT_TRUE(IsCleanUtf8Cut(record.GetContext()));
    record.SetContext("Ctx");
    record.SetMessage(umlauts.c_str());
    EXPECT_TRUE(IsCleanUtf8Cut(record.GetMessage()));
    EXPECT_EQ(std::string(record.GetMessage()).substr(0, 5), "Ctx: ");
    record.AppendMessage("more");
    EXPECT_TRUE(IsCleanUtf8Cut(record.GetMessage()));
}

TEST_F(ErrorRecordTest, AppendMessage) {
    KVSError& record = BeginErrorContext("F");
    record.SetMessage("Failed.");
    record.AppendMessage("");
    EXPECT_STREQ(record.GetMessage(), "F: Failed.");
    record.AppendMessage("(disk)");
    EXPECT_STREQ(record.GetMessage(), "F: Failed. (disk)");

    // After a code the table has no text for, one blank separates the context and the text.
    for (const int32_t code : {-5246, -1410}) {
        // Both codes have no table text, so the message "F: " already ends in a blank and no
        // second blank is added.
        record.AssignCode(code).AppendMessage("Could not display waveform.");
        EXPECT_STREQ(record.GetMessage(), "F: Could not display waveform.") << code;
    }

    // On a message of 510 bytes a one-letter text leaves it terminated within 511 bytes.
    record.Clear();
    // With an empty context, ": " plus 508 bytes makes 510.
    record.SetMessage(std::string(508, 'm').c_str()); // ": " + 508 = 510 bytes
    ASSERT_EQ(std::strlen(record.GetMessage()), 510u);
    record.AppendMessage("x");
    EXPECT_EQ(std::strlen(record.GetMessage()), 511u);
    // The added blank takes byte 510; the "x" no longer fits within 511 bytes and is dropped.
    EXPECT_EQ(record.GetMessage()[510], ' ');
}

TEST_F(ErrorRecordTest, SetMessageAcceptsItsOwnMessage) {
    KVSError& record = BeginErrorContext("F");
    record.SetMessage("once");
    // SetMessage copies its source before writing, so passing its own message works. The context
    // is then prefixed a second time.
    record.SetMessage(record.GetMessage());
    EXPECT_STREQ(record.GetMessage(), "F: F: once");
}

TEST_F(ErrorRecordTest, AssignAndCodeComparisons) {
    KVSError other;
    other.SetContext("Other");
    other.SetCode(static_cast<int32_t>(0x80000003));
    KVSError& record = BeginErrorContext("F");
    record.Assign(other);
    EXPECT_STREQ(record.GetContext(), "Other");
    EXPECT_STREQ(record.GetMessage(), "Other: Wrong parameter(s).");
    EXPECT_TRUE(record.CodeEquals(0x80000003u));
    // 0x80000003 read as int32 is -2147483645. GetShortCode keeps the low 16 bits, which give 3.
    EXPECT_TRUE(record.CodeEquals(int64_t{-2147483645}));
    EXPECT_TRUE(record.CodeDiffers(int32_t{-50}));
    EXPECT_EQ(record.GetShortCode(), 3);
}

TEST_F(ErrorRecordTest, FormatLastErrorCutsToTheBuffer) {
    BeginErrorContext("Vell_Amplify").AssignCode(-108);
    EXPECT_EQ(FormatLastError(), "$-108:Vell_Amplify: Memory full error.");
    char small[12];
    FormatLastError(small, sizeof small);
    // Twelve bytes hold 11 characters and the terminating NUL.
    EXPECT_STREQ(small, "$-108:Vell_");
}

TEST(ErrorRecordWithoutGlobals, UsesAStandbyRecord) {
    // With no globals set, every record call falls back to the stand-by record.
    SetSharedGlobals(nullptr);
    KVSError& record = BeginErrorContext("Early");
    record.AssignCode(-1);
    EXPECT_EQ(GetLastErrorCode(), -1);
    EXPECT_STREQ(GetLastErrorMessage(), "Early: Unknown error.");
}

TEST(ErrorRecordLayout, ClearZeroesAllBytes) {
    KVSError record;
    record.SetContext("x");
    record.SetCode(-43);
    record.Clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        ASSERT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(MapCoreAudioStatus, MapsTheFourCharacterCodes) {
    struct Case {
        int32_t status;
        int32_t code;
    };
    // The last three rows show that unknown positive statuses give -80000 and that zero and
    // negative statuses are unchanged.
    const Case cases[] = {
        {0x73746F70, -80001},
        {0x666D743F, -80014},
        {0x70726D3F, -80017},
        {0x6F703F3F, -80024},
        {1, -80000},
        {0x7FFFFFFF, -80000},
        {0, 0},
        {-43, -43},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MapCoreAudioStatus(c.status), c.code) << std::hex << c.status;
}

} // namespace
} // namespace vell
