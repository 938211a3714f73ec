/*
 * Checks what BuildWindowModel produces: the window's class and frame, the single key index, and
 * the content and top-level views that fill the window. It also checks that the click turns into
 * screen points and back through ScreenToWindow, and that a scrolled document gets one vertical
 * and one horizontal scroll bar.
 */
#include "window_model.h"

#include <gtest/gtest.h>

namespace vellhost {
namespace {

TEST(WindowModel, OneKeyDocumentWindowWithTheContentFillingIt) {
    WindowOptions options;
    options.x = 50;
    options.y = 40;
    options.width = 640;
    options.height = 480;
    // With no scroll offset set, the top-level view must come back with no subviews.
    vell::platform::appkit::WindowModel model = BuildWindowModel(options);
    ASSERT_EQ(model.windows.size(), 1u);
    ASSERT_EQ(model.keyWindow, 0u);
    const vell::platform::appkit::Window& window = model.windows[0];
    EXPECT_EQ(window.className, "FMDocWindowCocoa");
    EXPECT_EQ(window.frame.x, 50);
    EXPECT_EQ(window.frame.y, 40);
    EXPECT_EQ(window.frame.width, 640);
    EXPECT_EQ(window.contentView.frame.height, 480);
    ASSERT_EQ(window.contentView.subviews.size(), 1u);
    const vell::platform::appkit::View& top = window.contentView.subviews[0];
    EXPECT_EQ(top.className, "FMDocWindowTopLevelView");
    EXPECT_EQ(top.frame.width, 640);
    EXPECT_EQ(top.frame.height, 480);
    EXPECT_TRUE(top.subviews.empty()); // not scrolled: no scroll bars
}

TEST(WindowModel, TheClickIsMeasuredFromTheContentsTopLeft) {
    WindowOptions options; // 100,100,800,600
    options.clickH = 30;
    options.clickV = 20;
    vell::platform::appkit::WindowModel model = BuildWindowModel(options);
    EXPECT_EQ(model.mouseLocation.x, 130);
    EXPECT_EQ(model.mouseLocation.y, 680); // 100 + 600 - 20: y grows upwards
    // Converting back must give the click again: x 30, and a window y of 580, which is 20 points
    // below the top of the 600-point content.
    vell::platform::appkit::Point inWindow =
        vell::platform::appkit::ScreenToWindow(model.windows[0], model.mouseLocation);
    EXPECT_EQ(inWindow.x, 30);
    EXPECT_EQ(model.windows[0].contentView.frame.height - inWindow.y, 20);
    EXPECT_TRUE(model.windows[0].frame.Contains(model.mouseLocation));
}

TEST(WindowModel, AScrolledDocumentHasTwoScrollBarsAndItsOffset) {
    WindowOptions options;
    // The offset goes unchanged into the origin of the visible rectangle, whatever the window
    // size.
    options.scroll = std::pair(12, 340);
    vell::platform::appkit::WindowModel model = BuildWindowModel(options);
    const vell::platform::appkit::View& top = model.windows[0].contentView.subviews[0];
    ASSERT_EQ(top.subviews.size(), 1u);
    const vell::platform::appkit::View& scroll = top.subviews[0];
    ASSERT_TRUE(scroll.contentVisibleRect);
    EXPECT_EQ(scroll.contentVisibleRect->x, 12);
    EXPECT_EQ(scroll.contentVisibleRect->y, 340);
    ASSERT_EQ(scroll.subviews.size(), 2u);
    // The default 800 by 600 window gives a 15 by 585 vertical bar and a 785 by 15 horizontal bar,
    // so a bar taller than it is wide counts as vertical.
    int vertical = 0, horizontal = 0;
    for (const vell::platform::appkit::View& bar : scroll.subviews) {
        EXPECT_EQ(bar.className, "NSScroller");
        EXPECT_FALSE(bar.hidden);
        (bar.frame.height > bar.frame.width ? vertical : horizontal)++;
    }
    EXPECT_EQ(vertical, 1);
    EXPECT_EQ(horizontal, 1);
}

} // namespace
} // namespace vellhost
