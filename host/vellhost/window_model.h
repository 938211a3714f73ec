// The host's document window as the platform stand-in's window model shows it to the plug-in.
#pragma once

#include "options.h"
#include "platform/appkit/window_server.h"

namespace vellhost {

// The width of a scroll bar, in points.
constexpr double kScrollerWidth = 15;

// One key window of class "FMDocWindowCocoa" with the given frame; its content view fills it and holds
// an "FMDocWindowTopLevelView" filling the content. When the document scrolls, that view holds a scroll
// view with a vertical and a horizontal "NSScroller" whose visible rectangle starts at the scroll
// offset. The mouse location is the click, converted to screen coordinates.
vell::platform::appkit::WindowModel BuildWindowModel(const WindowOptions& window);

} // namespace vellhost
