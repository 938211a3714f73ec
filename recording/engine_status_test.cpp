/*
 * Checks the platform-status mapping three ways: by worked values, by a round trip over every
 * 18-bit status, and by showing that the engine's own codes pass through unchanged.
 */
#include "recording/engine_status.h"

#include <gtest/gtest.h>

namespace vell::recording {
namespace {

TEST(EngineStatus, MapsPlatformStatusesBehindTheMarker) {
    struct Case {
        int32_t platform;
        uint32_t mapped;
    };
    // For -80001 (0xFFFEC77F), the low bits and sign give 0x8000C77F, bit 17 moved up adds
    // 0x20000000, and the marker adds 0x00FF0000.
    for (const Case& c : {Case{0, 0x00FF0000}, Case{-3155, 0xB0FFF3AD}, Case{-4960, 0xB0FFECA0},
                          Case{-128, 0xB0FFFF80}, Case{-80001, 0xA0FFC77F}, Case{131071, 0x10FFFFFF}}) {
        EXPECT_EQ(uint32_t(MapPlatformStatus(c.platform)), c.mapped) << c.platform;
        EXPECT_EQ(MapBackToPlatformStatus(int32_t(c.mapped)), c.platform) << c.platform;
    }
    // A mapped platform success still counts as success; a mapped failure as failure.
    EXPECT_TRUE(Succeeded(MapPlatformStatus(0)));
    EXPECT_FALSE(Succeeded(MapPlatformStatus(-1)));
}

// Every status from -131072 to 131071 fits the 18 bits, sign included, that the mapped form
// carries.
TEST(EngineStatus, RoundTripsEveryPlatformStatusOfEighteenBits) {
    for (int32_t platform = -131072; platform <= 131071; ++platform)
        ASSERT_EQ(MapBackToPlatformStatus(MapPlatformStatus(platform)), platform);
}

TEST(EngineStatus, LeavesTheEnginesOwnCodesAsTheyAre) {
    for (int32_t code : {err::kComNotImplemented, err::kComOutOfMemory, err::kComInvalidArgument,
                         err::kComNoInterface, err::kComFail, err::kComUnexpected, 0, 1, -50})
        EXPECT_EQ(MapBackToPlatformStatus(code), code);
}

} // namespace
} // namespace vell::recording
