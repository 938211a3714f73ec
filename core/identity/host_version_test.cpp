/*
 * Checks the version code derived from pairs of API version and text, whether each code passes the
 * accepted ranges, and how a version text loses its first word.
 */
#include "core/identity/host_version.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vell {
namespace {

TEST(HostVersion, CodesFromApiVersionAndText) {
    // Each case pairs the computed code with the gate's answer, so a code that is derived
    // correctly but lies outside the ranges, like 1701 or 1312, shows accepted as false.
    struct Case {
        int16_t api;
        const char* text;
        uint16_t code;
        bool accepted;
    } cases[] = {
        {57, "16.0.1", 1601, true}, {57, "17.0.1", 1701, false}, {57, "14.0v3", 1403, true},
        {57, "13.0", 1300, true},   {57, "12.0.1", 1201, true},  {57, "11.5", 1150, true},
        {57, "9.1v2", 912, true},   {57, "16.0v2", 1602, true},  {57, "13.1v2", 1312, false},
        {57, "16.0", 1600, true},   {57, "", 0, false},          {57, "sixteen", 0, false},
        {50, "7.0v3", 703, true},   {50, "8.0", 0, false},       {55, "14.0.1", 1401, true},
        {17, "6.0", 601, true},     {17, "6.0v1", 0, false},     {12, "", 4, true},
        {14, "", 5, true},          {16, "", 55, true},          {13, "", 0, false},
    };
    for (const Case& c : cases) {
        uint16_t code = ComputeHostVersionCode(c.api, c.text);
        EXPECT_EQ(code, c.code) << c.api << " " << c.text;
        EXPECT_EQ(IsAcceptedHostVersion(code), c.accepted) << c.api << " " << c.text;
    }
}

TEST(HostVersion, TextLosesItsFirstWord) {
    // Only the first word goes: two words before the number leave the second one, and a text
    // without a blank is unchanged.
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"Pro 16.0.1", "16.0.1"}, {"Pro Advanced 16.0.1", "Advanced 16.0.1"}, {"16.0.1", "16.0.1"}};
    for (const Case& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.in);
        GetHostVersionText(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

} // namespace
} // namespace vell
