// Where the last click was, from the host's window geometry and the host's answers to Get(...): what the
// calculation scripts cannot show (settings that change within a session, a zoom vellhost does not take).
#include "platform/appkit/window_server.h"
#include "testing/plugin_test_support.h"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::appkit::Rect;
using platform::appkit::View;

class MousePosition : public testing::PluginSessionTest {
protected:
    // A document window at (100, 100) of 800 x 600 points whose content fills it, and a click at (h, v)
    // from the content's top-left corner.
    void Click(double h, double v) {
        platform::appkit::Window window;
        window.className = "FMDocWindowCocoa";
        window.frame = Rect{100, 100, 800, 600};
        window.contentView.className = "NSView";
        window.contentView.frame = Rect{0, 0, 800, 600};
        window.contentView.subviews.push_back(
            View{"FMDocWindowTopLevelView", Rect{0, 0, 800, 600}, false, std::nullopt, {}});
        platform::appkit::WindowModel model;
        model.windows.push_back(window);
        model.keyWindow = 0;
        model.mouseLocation = platform::appkit::Point{100 + h, 100 + 600 - v};
        platform::appkit::SetWindowModel(model);
    }

    void TearDown() override {
        platform::appkit::SetWindowModel({});
        PluginSessionTest::TearDown();
    }

    hostapi::HostSettings& Settings() { return session->Context().settings; }
};

TEST_F(MousePosition, AZoomOfZeroDoesNotDivide) {
    ASSERT_EQ(session->Init(), 57);
    Click(100, 50);
    Settings().zoom = 0;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
}

TEST_F(MousePosition, LayoutModeAndOldHostsKeepThePreviousPoints) {
    ASSERT_EQ(session->Init(), 57);
    Settings().layoutMode = true;
    Click(100, 50);
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "0|0|0|0");
    Settings().layoutMode = false;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
    Settings().layoutMode = true;
    Click(10, 10);
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "100|50|700|550");
    session->Shutdown();

    ASSERT_EQ(session->Init(57, u"Pro 13.0"), 57);
    Settings().layoutMode = false;
    EXPECT_EQ(Eval("Vell_GetMouseUp"), "0|0|0|0");
}

} // namespace
} // namespace vell
