/*
 * Builds the window model the plug-in sees for the host's document window. The model holds one
 * window whose content view contains a top-level document view, which can also hold a scroll view
 * with two scroll bars, and it records where the click falls in screen points. BuildWindowModel
 * lays out the views from WindowOptions, ScrollView adds the scroll bars, and MakeView gives each
 * named view its frame.
 */
#include "window_model.h"

#include <algorithm>

namespace vellhost {

namespace {

vell::platform::appkit::View MakeView(std::string className, vell::platform::appkit::Rect frame) {
    vell::platform::appkit::View view;
    view.className = std::move(className);
    view.frame = frame;
    return view;
}

vell::platform::appkit::View ScrollView(double width, double height, std::pair<int, int> offset) {
    vell::platform::appkit::View scroll = MakeView("NSScrollView", {0, 0, width, height});
    // Each scroller takes kScrollerWidth from the content on its side, and neither size drops
    // below zero. An 800 by 600 window leaves 785 by 585, so the vertical bar sits at x 785 and
    // the horizontal bar is 785 wide.
    double contentWidth = std::max(0.0, width - kScrollerWidth);
    double contentHeight = std::max(0.0, height - kScrollerWidth);
    scroll.contentVisibleRect = vell::platform::appkit::Rect{
        static_cast<double>(offset.first), static_cast<double>(offset.second), contentWidth, contentHeight};
    // Along the right edge above the horizontal bar, and along the bottom edge.
    scroll.subviews.push_back(
        MakeView("NSScroller", {contentWidth, kScrollerWidth, kScrollerWidth, contentHeight}));
    scroll.subviews.push_back(MakeView("NSScroller", {0, 0, contentWidth, kScrollerWidth}));
    return scroll;
}

} // namespace

vell::platform::appkit::WindowModel BuildWindowModel(const WindowOptions& options) {
    double width = options.width;
    double height = options.height;

    vell::platform::appkit::View topLevel = MakeView("FMDocWindowTopLevelView", {0, 0, width, height});
    if (options.scroll)
        topLevel.subviews.push_back(ScrollView(width, height, *options.scroll));

    vell::platform::appkit::Window window;
    window.className = "FMDocWindowCocoa";
    window.frame = {static_cast<double>(options.x), static_cast<double>(options.y), width, height};
    window.contentView = MakeView("NSView", {0, 0, width, height});
    window.contentView.subviews.push_back(std::move(topLevel));

    // The mouse location below turns the click into screen points. For x 50, y 40, height 480 and
    // a click at 10,10 it is (60, 510).
    vell::platform::appkit::WindowModel model;
    model.windows.push_back(std::move(window));
    // This is an index into windows, and the window just pushed is the only one.
    model.keyWindow = 0;
    // The click is measured down from the content's top edge; screen y grows upwards.
    model.mouseLocation = {options.x + static_cast<double>(options.clickH),
                           options.y + height - static_cast<double>(options.clickV)};
    return model;
}

} // namespace vellhost
