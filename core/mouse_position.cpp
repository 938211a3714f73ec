/*
 * Finds where the mouse is in the front document window and reports it as distances from the
 * content's top-left and bottom-right corners. Vell_GetMouseUp stores these in the shared globals
 * and returns them as "h|v|h|v" text. GetMouseUpPoints chooses by host version code: below 1400 it
 * writes nothing, so the globals keep their previous values, and below 1600 Host14Points uses
 * window geometry alone. From 1600 on, Host16Points also corrects for zoom, text ruler, status
 * area and scroll offsets, which it learns by evaluating Get(...) calculations in the host's
 * current environment.
 */
#include "core/mouse_position.h"

#include "core/call_record.h"
#include "core/handlers.h"
#include "core/host_version.h"
#include "core/parameters.h"
#include "core/result_text.h"
#include "core/safe_strings.h"
#include "hostapi/host.h"
#include "hostapi/host_exprenv.h"
#include "platform/appkit/window_server.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace vell {
namespace {

constexpr char kDocumentWindowClass[] = "FMDocWindowCocoa";
constexpr char kTopLevelViewClass[] = "FMDocWindowTopLevelView";
constexpr char kScrollerClass[] = "NSScroller";
// Host16Points subtracts these points from the top distance and adds them to the bottom distance
// when Get(TextRulerVisible) or Get(StatusAreaState) answers nonzero; with both visible the shift
// is 47.
constexpr int kTextRulerHeight = 22;
constexpr int kStatusAreaHeight = 25;

// Truncates toward zero and saturates to the int16 range, so 12.9 gives 12, -3.9 gives -3 and
// 40000 gives 32767; NaN, which clamp cannot order, is mapped to 0 first.
int16_t ToCoordinate(double value) {
    if (std::isnan(value))
        return 0;
    double truncated = std::trunc(value);
    return static_cast<int16_t>(std::clamp(truncated,
                                           static_cast<double>(std::numeric_limits<int16_t>::min()),
                                           static_cast<double>(std::numeric_limits<int16_t>::max())));
}

// The answer of a calculation in the host's current environment, or nothing when it fails.
std::optional<std::string> EvaluateInCurrentEnvironment(std::u16string_view calculation, size_t maxBytes) {
    // Without a call record or its current-environment callback there is nothing to evaluate in,
    // and a nonzero status from the callback or from Evaluate is likewise turned into no answer
    // rather than text.
    const ExternCallRecord* record = CurrentCallRecord();
    if (record == nullptr || record->currentEnvCallback == nullptr)
        return std::nullopt;
    host::ExprEnv env;
    if (record->currentEnvCallback(env.get()) != 0)
        return std::nullopt;
    host::Data answer;
    if (env.Evaluate(host::Text(calculation), answer) != 0)
        return std::nullopt;
    std::string text = answer.GetAsText().ToUTF8();
    text.resize(Utf8PrefixLength(text.c_str(), text.size(), maxBytes));
    return text;
}

// Without a key window it takes the first document window under the mouse; with neither, frame
// stays default-constructed and the mouse stays in screen coordinates. A top-level view's frame
// replaces the content view's.
bool Host14Points(Point& topLeft, Point& bottomRight) {
    appkit::Point mouse = appkit::MouseLocation();
    std::optional<appkit::Window> window = appkit::KeyWindow();
    if (!window) {
        for (const appkit::Window& candidate : appkit::WindowsAtPoint(mouse))
            if (candidate.className == kDocumentWindowClass) {
                window = candidate;
                break;
            }
    }
    appkit::Rect frame;
    if (window) {
        frame = window->contentView.frame;
        for (const appkit::View& sub : window->contentView.subviews)
            if (sub.className == kTopLevelViewClass) {
                frame = sub.frame;
                break;
            }
    }
    appkit::Point p = window ? appkit::ScreenToWindow(*window, mouse) : mouse;
    // Window y grows upward, so the distance from the top is height - y. Point takes the vertical
    // distance first: for the test's 800 x 600 window at (100, 100) and a click 100 right and 50
    // down, p is (100, 550), giving topLeft v 50, h 100 and bottomRight v 550, h 700.
    topLeft = Point{ToCoordinate(frame.height - p.y), ToCoordinate(p.x)};
    bottomRight = Point{ToCoordinate(p.y), ToCoordinate(frame.width - p.x)};
    return true;
}

struct Scroller {
    const appkit::View* bar;
    const appkit::View* superview;
};

// Depth-first in subview order, records every scroller with the view that directly contains it;
// that view's contentVisibleRect later supplies the scroll offset.
void CollectScrollers(const appkit::View& view, std::vector<Scroller>& out) {
    for (const appkit::View& sub : view.subviews) {
        if (sub.className == kScrollerClass)
            out.push_back({&sub, &view});
        CollectScrollers(sub, out);
    }
}

struct Bars {
    const Scroller* vertical = nullptr;
    const Scroller* horizontal = nullptr;
};

// Hidden scrollers are skipped, a taller-than-wide bar counts as vertical and any other as
// horizontal, and a later bar of one orientation replaces an earlier one. The pointers refer into
// scrollers, so that vector must outlive the result.
Bars FindBars(const std::vector<Scroller>& scrollers) {
    Bars bars;
    for (const Scroller& s : scrollers) {
        if (s.bar->hidden)
            continue;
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
    return std::trunc(static_cast<float>(value) * 100.0f / static_cast<float>(zoom));
}

bool Host16Points(Point& topLeft, Point& bottomRight) {
    appkit::Point mouse = appkit::MouseLocation();
    std::vector<appkit::Window> windows = appkit::WindowsAtPoint(mouse);
    // Measures only when the topmost window under the mouse is a document window and the layout
    // view state is 0; a failed Get(LayoutViewState) defaults to -1, so it also returns false with
    // the points unwritten.
    if (windows.empty() || windows.front().className != kDocumentWindowClass || GetLayoutViewState() != 0)
        return false;
    const appkit::Window& window = windows.front();
    ZoomLevel zoom = GetWindowZoomLevel();
    bool ruler = IsTextRulerVisible() != 0;
    bool statusArea = GetStatusAreaState() != 0;
    std::vector<Scroller> scrollers;
    CollectScrollers(window.contentView, scrollers);
    Bars bars = FindBars(scrollers);

    const appkit::Rect& f = window.contentView.frame;
    appkit::Point w = appkit::ScreenToWindow(window, mouse);
    appkit::Point p{w.x - f.x, w.y - f.y};
    double tlh = p.x - f.x, tlv = f.height + f.y - p.y;
    double brh = f.x + f.width - p.x, brv = p.y - f.y;

    // A starred zoom is scaled by 8/3 in integer arithmetic, so 75* becomes 75 × 8 / 3 = 200.
    // Exactly 100 skips scaling; 0 reaches ScaleByRatio, which leaves the values unchanged.
    int percent = zoom.starred ? zoom.percent * 8 / 3 : zoom.percent;
    if (percent != 100) {
        tlh = ScaleByRatio(tlh, percent);
        tlv = ScaleByRatio(tlv, percent);
        brh = ScaleByRatio(brh, percent);
        brv = ScaleByRatio(brv, percent);
    }
    if (ruler) {
        tlv -= kTextRulerHeight;
        brv += kTextRulerHeight;
    }
    if (statusArea) {
        tlv -= kStatusAreaHeight;
        brv += kStatusAreaHeight;
    }
    // The scroll origin of the view holding a bar, itself scaled by the zoom, moves the point into
    // the document: scrolled by (40, 30) at 100 percent, a click at (100, 50) becomes 140 and 80
    // from the top-left and 660 and 520 from the bottom-right.
    if (bars.vertical && bars.vertical->superview->contentVisibleRect) {
        double offset = ScaleByRatio(bars.vertical->superview->contentVisibleRect->y, percent);
        tlv += offset;
        brv -= offset;
    }
    if (bars.horizontal && bars.horizontal->superview->contentVisibleRect) {
        double offset = ScaleByRatio(bars.horizontal->superview->contentVisibleRect->x, percent);
        tlh += offset;
        brh -= offset;
    }
    topLeft = Point{ToCoordinate(tlv), ToCoordinate(tlh)};
    bottomRight = Point{ToCoordinate(brv), ToCoordinate(brh)};
    return true;
}

} // namespace

// strtol reads the leading decimal integer, so a non-numeric answer gives 0, not the default; the
// default applies only when evaluation fails. The value is clamped to the int range.
int EvaluateIntegerCalc(std::u16string_view calculation, int defaultValue) {
    std::optional<std::string> answer = EvaluateInCurrentEnvironment(calculation, 100);
    if (!answer)
        return defaultValue;
    long value = std::strtol(answer->c_str(), nullptr, 10);
    return static_cast<int>(
        std::clamp<long>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

ZoomLevel GetWindowZoomLevel() {
    std::optional<std::string> answer = EvaluateInCurrentEnvironment(u"Get(WindowZoomLevel)", 100);
    if (!answer)
        return {};
    ZoomLevel zoom;
    zoom.percent = static_cast<int>(std::clamp<long>(std::strtol(answer->c_str(), nullptr, 10), 0, 100000));
    zoom.starred = answer->find('*') != std::string::npos;
    return zoom;
}

int IsTextRulerVisible() {
    return EvaluateIntegerCalc(u"Get(TextRulerVisible)", 0);
}

int GetStatusAreaState() {
    return EvaluateIntegerCalc(u"Get(StatusAreaState)", 0);
}

int GetWindowContentHeight() {
    return EvaluateIntegerCalc(u"Get(WindowContentHeight)", -1);
}

int GetWindowContentWidth() {
    return EvaluateIntegerCalc(u"Get(WindowContentWidth)", -1);
}

int GetLayoutViewState() {
    return EvaluateIntegerCalc(u"Get(LayoutViewState)", -1);
}

std::optional<std::string> GetFilePath() {
    return EvaluateInCurrentEnvironment(u"Get(FilePath)", 4096);
}

bool GetMouseUpPoints(Point& topLeft, Point& bottomRight) {
    uint16_t code = HostVersionCode();
    if (code < 1400)
        return false;
    return code < 1600 ? Host14Points(topLeft, bottomRight) : Host16Points(topLeft, bottomRight);
}

namespace handlers {

int16_t Vell_GetMouseUp(int16_t, const HostExprEnv*, const HostDataVect* parms, HostData* result) {
    // When the count check fails the measurement is skipped; ReturnResultText runs either way and
    // the handler returns 0, so errors travel only as result text. The globals are printed even
    // when GetMouseUpPoints wrote nothing, repeating the previous click.
    if (CheckOrReport(CheckParameterCount(parms, 0))) {
        VELLARIONGLOBALS& globals = *SharedGlobals();
        GetMouseUpPoints(globals.mouseTopLeft, globals.mouseBottomRight);
        char text[300];
        SafeStrPrintf(text, sizeof text, "%d|%d|%d|%d", globals.mouseTopLeft.h, globals.mouseTopLeft.v,
                      globals.mouseBottomRight.h, globals.mouseBottomRight.v);
        SetResultText(text, kUTF8Encoding);
    }
    ReturnResultText(result);
    return 0;
}

} // namespace handlers
} // namespace vell
