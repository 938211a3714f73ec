// The host's document window and the mouse location from the window system's model of the host's
// windows: the host-14 and host-16 geometry.
#include "core/mouse/mouse_position.h"

#include "core/identity/host_version.h"
#include "platform/appkit/window_server.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vell {
namespace {

constexpr char kDocumentWindowClass[] = "FMDocWindowCocoa";
constexpr char kTopLevelViewClass[] = "FMDocWindowTopLevelView";
constexpr char kScrollerClass[] = "NSScroller";
constexpr int kTextRulerHeight = 22;
constexpr int kStatusAreaHeight = 25;

// NaN gives 0. Other values are truncated toward zero before clamping, so -3.7 becomes -3 and 1e6
// becomes 32767.
int16_t ToCoordinate(double value) {
    if (std::isnan(value))
        return 0;
    double truncated = std::trunc(value);
    return static_cast<int16_t>(std::clamp(truncated,
                                           static_cast<double>(std::numeric_limits<int16_t>::min()),
                                           static_cast<double>(std::numeric_limits<int16_t>::max())));
}

// The key window is preferred. Without one, the first window at the mouse with the document class
// is used. This form returns true in every case, and with no window at all it measures the screen
// point against an empty frame.
bool Host14Points(Point& topLeft, Point& bottomRight) {
    platform::appkit::Point mouse = platform::appkit::MouseLocation();
    std::optional<platform::appkit::Window> window = platform::appkit::KeyWindow();
    if (!window) {
        for (const platform::appkit::Window& candidate : platform::appkit::WindowsAtPoint(mouse))
            if (candidate.className == kDocumentWindowClass) {
                window = candidate;
                break;
            }
    }
    platform::appkit::Rect frame;
    if (window) {
        frame = window->contentView.frame;
        for (const platform::appkit::View& sub : window->contentView.subviews)
            if (sub.className == kTopLevelViewClass) {
                frame = sub.frame;
                break;
            }
    }
    platform::appkit::Point p = window ? platform::appkit::ScreenToWindow(*window, mouse) : mouse;
    // The top-left vertical is the height minus y and the bottom-right vertical is y, so y counts
    // upward from the frame's bottom.
    topLeft = Point{ToCoordinate(frame.height - p.y), ToCoordinate(p.x)};
    bottomRight = Point{ToCoordinate(p.y), ToCoordinate(frame.width - p.x)};
    return true;
}

struct Scroller {
    const platform::appkit::View* bar;
    const platform::appkit::View* superview;
};

// The search goes depth first through every level. Each scroller is recorded with the view that
// directly holds it, because that view's visible rectangle gives the scrolled offset.
void CollectScrollers(const platform::appkit::View& view, std::vector<Scroller>& out) {
    for (const platform::appkit::View& sub : view.subviews) {
        if (sub.className == kScrollerClass)
            out.push_back({&sub, &view});
        CollectScrollers(sub, out);
    }
}

struct Bars {
    const Scroller* vertical = nullptr;
    const Scroller* horizontal = nullptr;
};

Bars FindBars(const std::vector<Scroller>& scrollers) {
    Bars bars;
    for (const Scroller& s : scrollers) {
        if (s.bar->hidden)
            continue;
        // Later visible bars replace earlier ones of the same shape. A bar taller than it is wide
        // is vertical, and a square bar is horizontal.
        if (s.bar->frame.height > s.bar->frame.width)
            bars.vertical = &s;
        else
            bars.horizontal = &s;
    }
    return bars;
}

// value × 100 / zoom, in single precision and truncated; a zoom of 0 leaves the value as it is.
double ScaleByRatio(double value, int zoom) {
    if (zoom == 0)
        return value;
    // Truncation differs from the Windows rounding: 7 at zoom 200 gives 3 here but 4 through
    // MulDiv.
    return std::trunc(static_cast<float>(value) * 100.0f / static_cast<float>(zoom));
}

bool Host16Points(Point& topLeft, Point& bottomRight) {
    platform::appkit::Point mouse = platform::appkit::MouseLocation();
    std::vector<platform::appkit::Window> windows = platform::appkit::WindowsAtPoint(mouse);
    // GetLayoutViewState defaults to -1 when its evaluation fails, so a failed evaluation refuses
    // the window just as layout mode does.
    if (windows.empty() || windows.front().className != kDocumentWindowClass || GetLayoutViewState() != 0)
        return false;
    const platform::appkit::Window& window = windows.front();
    ZoomLevel zoom = GetWindowZoomLevel();
    bool ruler = IsTextRulerVisible() != 0;
    bool statusArea = GetStatusAreaState() != 0;
    std::vector<Scroller> scrollers;
    CollectScrollers(window.contentView, scrollers);
    Bars bars = FindBars(scrollers);

    const platform::appkit::Rect& f = window.contentView.frame;
    platform::appkit::Point w = platform::appkit::ScreenToWindow(window, mouse);
    platform::appkit::Point p{w.x - f.x, w.y - f.y};
    double tlh = p.x - f.x, tlv = f.height + f.y - p.y;
    double brh = f.x + f.width - p.x, brv = p.y - f.y;

    // This is the same starred arithmetic as EffectiveZoom: 150 starred is 150 × 8 / 3 = 400.
    int percent = zoom.starred ? zoom.percent * 8 / 3 : zoom.percent;
    if (percent != 100) {
        tlh = ScaleByRatio(tlh, percent);
        tlv = ScaleByRatio(tlv, percent);
        brh = ScaleByRatio(brh, percent);
        brv = ScaleByRatio(brv, percent);
    }
    // The ruler and status heights are applied after the zoom, so they stay at 22 and 25 whatever
    // the zoom.
    if (ruler) {
        tlv -= kTextRulerHeight;
        brv += kTextRulerHeight;
    }
    if (statusArea) {
        tlv -= kStatusAreaHeight;
        brv += kStatusAreaHeight;
    }
    if (bars.vertical && bars.vertical->superview->contentVisibleRect) {
        // The offset is the visible rectangle's origin in the scroller's holder, divided by the
        // zoom. A holder without a visible rectangle adds nothing.
        double offset = ScaleByRatio(bars.vertical->superview->contentVisibleRect->y, percent);
        tlv += offset;
        brv -= offset;
    }
    if (bars.horizontal && bars.horizontal->superview->contentVisibleRect) {
        double offset = ScaleByRatio(bars.horizontal->superview->contentVisibleRect->x, percent);
        tlh += offset;
        brh -= offset;
    }
    // Unlike the Windows form, this writes the points even when they are unchanged and answers
    // true.
    topLeft = Point{ToCoordinate(tlv), ToCoordinate(tlh)};
    bottomRight = Point{ToCoordinate(brv), ToCoordinate(brh)};
    return true;
}

} // namespace

bool GetMouseUpPoints(Point& topLeft, Point& bottomRight) {
    uint16_t code = HostVersionCode();
    // Below 1400 the points are left untouched and the answer is false.
    if (code < 1400)
        return false;
    return code < 1600 ? Host14Points(topLeft, bottomRight) : Host16Points(topLeft, bottomRight);
}

} // namespace vell
