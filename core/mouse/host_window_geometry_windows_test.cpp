// The arithmetic of the host-window geometry; the measurements in real windows are in
// host_window_geometry_display_test.cpp.
#include "core/mouse/host_window_geometry.h"

#include <gtest/gtest.h>

namespace vell::windows {

// This lets gtest print a Measured in failure messages as {topLeftV, topLeftH, bottomRightV,
// bottomRightH}.
void PrintTo(const Measured& m, std::ostream* out) {
    *out << "{" << m.topLeftV << ", " << m.topLeftH << ", " << m.bottomRightV << ", " << m.bottomRightH
         << "}";
}

namespace {

// Only the maximum, page and position are set, because these are the only fields ScrolledOffset
// reads.
SCROLLINFO Bar(int maximum, UINT page, int position) {
    SCROLLINFO bar{};
    bar.cbSize = sizeof bar;
    bar.nMax = maximum;
    bar.nPage = page;
    bar.nPos = position;
    return bar;
}

TEST(GeometryArithmetic, DpiScalesEachAxisByItsOwnDpi) {
    Measured m{30, 150, 60, 300};
    ScaleToDpi(m, Dpi{144, 96});
    EXPECT_EQ(m, (Measured{30, 100, 60, 200})) << "150 pixels at 144 DPI are 100";
    // Only the vertical numbers are halved here (96 / 192); the horizontal ones stay at 96 / 96.
    ScaleToDpi(m, Dpi{96, 192});
    EXPECT_EQ(m, (Measured{15, 100, 30, 200}));
    ScaleToDpi(m, Dpi{0, 0});
    EXPECT_EQ(m, (Measured{15, 100, 30, 200})) << "an unknown DPI changes nothing";
}

TEST(GeometryArithmetic, ZoomDividesEveryNumber) {
    EXPECT_EQ(EffectiveZoom(ZoomLevel{200, false}), 200);
    EXPECT_EQ(EffectiveZoom(ZoomLevel{150, true}), 400);
    Measured m{100, 50, -40, 7};
    ScaleByZoom(m, 200);
    // MulDiv rounds, so 7 × 100 / 200 = 3.5 becomes 4, and -40 becomes -20.
    EXPECT_EQ(m, (Measured{50, 25, -20, 4}));
    ScaleByZoom(m, 100);
    EXPECT_EQ(m, (Measured{50, 25, -20, 4}));
    ScaleByZoom(m, 0);
    EXPECT_EQ(m, (Measured{50, 25, -20, 4})) << "a zoom of 0 is left out, not divided by";
}

TEST(GeometryArithmetic, RulerAndStatusAreaMoveTheVerticalNumbers) {
    Measured m{100, 10, 200, 20};
    AllowForRulerAndStatusArea(m, true, false);
    EXPECT_EQ(m, (Measured{78, 10, 222, 20}));
    AllowForRulerAndStatusArea(m, true, true);
    // Both together move 47: 78 - 47 = 31 and 222 + 47 = 269.
    EXPECT_EQ(m, (Measured{31, 10, 269, 20}));
}

TEST(GeometryArithmetic, TheScrolledOffsetAndItsZeroGuards) {
    // 2000 of content in a range of 1000 with a page of 100: 20000, a quarter of the way down 5000.
    EXPECT_EQ(ScrolledOffset(2000, Bar(1000, 100, 250), 100), 5000);
    // The same offset at zoom 200 is halved: 5000 × 100 / 200 = 2500.
    EXPECT_EQ(ScrolledOffset(2000, Bar(1000, 100, 250), 200), 2500);
    EXPECT_EQ(ScrolledOffset(2000, Bar(1000, 0, 250), 100), 0) << "page 0";
    EXPECT_EQ(ScrolledOffset(2000, Bar(0, 100, 0), 100), 0) << "maximum 0";
    EXPECT_EQ(ScrolledOffset(2000, Bar(1000, 100, 250), 0), 0) << "zoom 0";
    EXPECT_EQ(ScrolledOffset(-1, Bar(1000, 100, 250), 100), 0) << "content size unknown";
}

} // namespace
} // namespace vell::windows
