// Where the last click was, from the host's window geometry and the host's answers to Get(...).
#include "platform/appkit/window_server.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using appkit::Rect;
using appkit::View;

// Each Click replaces the fake window server's model with one document window, and TearDown
// empties it; Settings() changes the host's answers to Get(...) within the running session,
// between evaluations.
class MousePosition : public PluginSessionTest {
protected:
    // A document window at (100, 100) of 800 x 600 points whose content fills it, and a click at (h, v)
    // from the content's top-left corner; optionally a scroll view with both bars scrolled by (sx, sy).
    void Click(double h, double v, std::optional<std::pair<double, double>> scroll = std::nullopt) {
        appkit::Window window;
        window.className = "FMDocWindowCocoa";
        window.frame = Rect{100, 100, 800, 600};
        window.contentView.className = "NSView";
        window.contentView.frame = Rect{0, 0, 800, 600};
        View top{"FMDocWindowTopLevelView", Rect{0, 0, 800, 600}, false, std::nullopt, {}};
        // The scroll view's visible rect starts at (sx, sy); the 15 x 585 scroller is taller than
        // wide and counts as vertical, the 785 x 15 one as horizontal.
        if (scroll) {
            View scrollView{"NSScrollView",
                            Rect{0, 0, 800, 600},
                            false,
                            Rect{scroll->first, scroll->second, 785, 585},
                            {}};
            scrollView.subviews.push_back(
                View{"NSScroller", Rect{785, 15, 15, 585}, false, std::nullopt, {}});
            scrollView.subviews.push_back(View{"NSScroller", Rect{0, 0, 785, 15}, false, std::nullopt, {}});
            top.subviews.push_back(scrollView);
        }
        window.contentView.subviews.push_back(top);
        appkit::WindowModel model;
        model.windows.push_back(window);
        model.keyWindow = 0;
        // Screen y grows upward, so a click v points below the content's top lies at 100 + 600 -
        // v.
        model.mouseLocation = appkit::Point{100 + h, 100 + 600 - v};
        appkit::SetWindowModel(model);
    }

    void TearDown() override {
        appkit::SetWindowModel({});
        PluginSessionTest::TearDown();
    }

    hostapi::HostSettings& Settings() { return session->Context().settings; }
};

TEST_F(MousePosition, Host16MeasuresFromBothCorners) {
    ASSERT_EQ(session->Init(), 57);
    Click(100, 50);
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
}

TEST_F(MousePosition, ZoomRulerStatusAreaAndScrolling) {
    ASSERT_EQ(session->Init(), 57);
    Click(100, 50);
    Settings().zoom = 200;
    // Zoom 200 halves every distance: 100, 50, 700, 550 become 50, 25, 350, 275.
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "50|25|350|275");

    Settings().zoom = 100;
    Settings().textRulerVisible = true;
    Settings().statusAreaVisible = true;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|3|700|597"); // 47 points of ruler and status area

    Settings().textRulerVisible = false;
    Settings().statusAreaVisible = false;
    Click(100, 50, std::make_pair(40.0, 30.0));
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "140|80|660|520");

    // At 200 percent the click gives 50 and 25 from the top-left, plus the halved offsets 20 and
    // 15, making 70 and 40.
    Settings().zoom = 75;
    Settings().zoomStar = true; // "75*" stands for 200
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "70|40|330|260");
}

TEST_F(MousePosition, AZoomOfZeroDoesNotDivide) {
    ASSERT_EQ(session->Init(), 57);
    Click(100, 50);
    Settings().zoom = 0;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
}

TEST_F(MousePosition, LayoutModeAndOldHostsKeepThePreviousPoints) {
    ASSERT_EQ(session->Init(), 57);
    // With a nonzero layout state Host16Points returns false and the globals keep their last
    // values: first a fresh session's zeros, later the point of the click at (100, 50) after the
    // click at (10, 10).
    Settings().layoutMode = true;
    Click(100, 50);
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "0|0|0|0");
    Settings().layoutMode = false;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
    Settings().layoutMode = true;
    Click(10, 10);
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
    session->Shutdown();

    // A host this old is below the versions GetMouseUpPoints measures, so the new session's zeros
    // come back.
    ASSERT_EQ(session->Init(57, u"Pro 13.0"), 57);
    Settings().layoutMode = false;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "0|0|0|0");
}

TEST_F(MousePosition, Host14UsesTheKeyWindowsTopLevelView) {
    ASSERT_EQ(session->Init(57, u"Pro 14.0.1"), 57);
    Click(100, 50);
    Settings().zoom = 200; // the older geometry does not scale
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
}

} // namespace
} // namespace vell
