/*
 * Tests the shared globals record in a 4096-byte page as the other process sees it: which bytes
 * initialization sets, where fields land by byte offset, the parameter slots, the process-wide
 * pointer behind the matrix copy, and the reset before release. Each test gets a fresh page filled
 * with 0xA5 and then initialized; TearDown clears the process-wide pointer so no test inherits the
 * previous page.
 */
#include "core/shared/globals.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vell {
namespace {

// The record as the plug-in sets it up: in a zeroed page, by InitSharedGlobals.
class GlobalsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Filling with 0xA5 first shows which bytes InitSharedGlobals zeroes and which lie outside
        // the record and are left alone.
        std::memset(page_.data(), 0xA5, kSharedGlobalsPageSize);
        InitSharedGlobals(record());
    }
    void TearDown() override { SetSharedGlobals(nullptr); }

    VELLARIONGLOBALS* record() { return reinterpret_cast<VELLARIONGLOBALS*>(page_.data()); }
    const unsigned char* bytes() { return reinterpret_cast<const unsigned char*>(page_.data()); }

    // Held as uint64_t words so the page is aligned for the record, as InitSharedGlobals requires.
    std::vector<uint64_t> page_ = std::vector<uint64_t>(kSharedGlobalsPageSize / sizeof(uint64_t));
};

TEST_F(GlobalsTest, InitialValuesAndZeroedBytes) {
    VELLARIONGLOBALS* g = record();
    EXPECT_EQ(g->previewQuality, 512);
    EXPECT_EQ(g->previewMark, 1);
    EXPECT_EQ(g->defaultFolder.state, XFileSpec::kConstructed);
    EXPECT_EQ(g->defaultFolder.folders.freeBytes, 1024u);

    // Every other byte of the record is 0.
    const size_t quality = offsetof(VELLARIONGLOBALS, previewQuality);
    const size_t folder = offsetof(VELLARIONGLOBALS, defaultFolder);
    const size_t state = folder + offsetof(XFileSpec, state);
    // Only the defaults may be non-zero: previewMark, the 4 bytes of previewQuality, and the
    // folder's state and freeBytes words.
    const size_t freeBytes = folder + offsetof(XFileSpec, folders) + offsetof(pseudovector, freeBytes);
    for (size_t i = 0; i < sizeof(VELLARIONGLOBALS); ++i) {
        bool isDefault = i == offsetof(VELLARIONGLOBALS, previewMark) || (i >= quality && i < quality + 4) ||
                         (i >= state && i < state + 4) || (i >= freeBytes && i < freeBytes + 4);
        if (!isDefault) {
            ASSERT_EQ(bytes()[i], 0) << "byte " << i;
        }
    }
    // The bytes behind the record are not the record's business.
    EXPECT_EQ(bytes()[sizeof(VELLARIONGLOBALS)], 0xA5);
}

TEST_F(GlobalsTest, FieldsSitAtTheirByteOffsets) {
    // A reader in another process sees only bytes: write fields and read them back at their offsets.
    VELLARIONGLOBALS* g = record();
    g->quad.topLeftX = 1.5;
    g->previewQuality = -1;
    g->defaultFolder.name.Assign("x");
    g->lastError.code = -43;
    double topLeftX;
    // 2388 is quad at 2380 plus topLeftX's 8; 2464 + 1180 and 152 + 512 are the folder's name and
    // the error code counted from the record's start.
    std::memcpy(&topLeftX, bytes() + 2388, sizeof topLeftX);
    EXPECT_EQ(topLeftX, 1.5);
    int32_t quality;
    std::memcpy(&quality, bytes() + 2460, sizeof quality);
    EXPECT_EQ(quality, -1);
    EXPECT_EQ(bytes()[2464 + 1180], 'x');
    int32_t code;
    std::memcpy(&code, bytes() + 152 + 512, sizeof code);
    EXPECT_EQ(code, -43);
}

TEST_F(GlobalsTest, ParamSlots) {
    VELLARIONGLOBALS* g = record();
    EXPECT_EQ(GetParamSlot(g, 1), g->paramSlots[1]);
    EXPECT_EQ(GetParamSlot(g, 9), g->paramSlots[9]);
    // Any n outside 1 to 9, negative or large, falls back to slot 0.
    for (int n : {0, 10, -1, 1000})
        EXPECT_EQ(GetParamSlot(g, n), g->paramSlots[0]) << n;
    // Neighbouring slots lie kParamSlotSize = 104 bytes apart.
    EXPECT_EQ(GetParamSlot(g, 2) - GetParamSlot(g, 1), 104);
}

TEST_F(GlobalsTest, TransformMatrixThroughTheProcessWideRecord) {
    // The identity matrix in each column's fixed-point form: 0x10000 is 1.0 in 16.16 and
    // 0x40000000 is 1.0 in 2.30.
    SharedMemMatrixRecord matrix{{{0x10000, 0, 0}, {0, 0x10000, 0}, {0, 0, 0x40000000}}};
    StoreTransformMatrix(matrix); // no record yet: nothing happens
    EXPECT_EQ(record()->matrix.matrix[0][0], 0);
    // Without a record, Load answers an all-zero matrix.
    EXPECT_EQ(LoadTransformMatrix().matrix[2][2], 0);

    // Only once the pointer is published do Store and Load reach the page.
    SetSharedGlobals(record());
    EXPECT_EQ(SharedGlobals(), record());
    StoreTransformMatrix(matrix);
    EXPECT_EQ(std::memcmp(&record()->matrix, &matrix, sizeof matrix), 0);
    EXPECT_EQ(LoadTransformMatrix().matrix[2][2], 0x40000000);
}

TEST_F(GlobalsTest, ResetClearsTheErrorAndDestroysTheFolder) {
    VELLARIONGLOBALS* g = record();
    g->lastError.SetCode(-43);
    ASSERT_TRUE(g->defaultFolder.folders.Push("Users"));
    // Reset works in place, so the destroyed state and the emptied folder list stay readable in
    // the page.
    ResetSharedGlobals(g);
    EXPECT_EQ(g->lastError.code, 0);
    EXPECT_STREQ(g->lastError.message, "");
    EXPECT_EQ(g->defaultFolder.state, XFileSpec::kDestroyed);
    EXPECT_EQ(g->defaultFolder.folders.Count(), 0u);
}

} // namespace
} // namespace vell
