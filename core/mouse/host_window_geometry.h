// Where the mouse is in the host's document window on Windows (Vell_GetMouseUp and the agent's query of
// the points): the cursor's offsets from the top-left and to the bottom-right corner of the window's
// client area, scaled to 96 dots per inch and, for host 16, by the zoom, the rulers, the status area and
// the scrolled position of the content. Three forms by the host's version.
#pragma once

#include "core/mouse/mouse_position.h"
#include "core/shared/globals.h"

#include <windows.h>

#include <optional>

namespace vell::windows {

// The answers of the host's calculations about its window (core/mouse/mouse_position.h), asked as needed.
class HostWindowQueries {
public:
    virtual ~HostWindowQueries() = default;
    virtual int LayoutViewState() = 0;
    virtual ZoomLevel WindowZoomLevel() = 0;
    virtual int TextRulerVisible() = 0;
    virtual int StatusAreaState() = 0;
    virtual int WindowContentHeight() = 0;
    virtual int WindowContentWidth() = 0;
};

// The two measurements, in the order of the points: vertical, then horizontal.
struct Measured {
    int topLeftV = 0;
    int topLeftH = 0;
    int bottomRightV = 0;
    int bottomRightH = 0;

    friend bool operator==(const Measured&, const Measured&) = default;
};

// By the host's version code: 1600 and above host 16, 1400 to 1599 host 14, below that the oldest form.
// When the measurement differs from the stored points they take it and the answer is true; when it is the
// same, or nothing can be measured, they stay and the answer is false.
bool GetMouseUpPoints(int hostVersionCode, HostWindowQueries& host, Point& topLeft, Point& bottomRight);

std::optional<Measured> MeasureHost16(HostWindowQueries& host);
std::optional<Measured> MeasureHost14();
std::optional<Measured> MeasureOldHost();

// The pieces of the arithmetic.
struct Dpi {
    int x = 96;
    int y = 96;
};
// The effective DPI of the monitor nearest the point.
Dpi MonitorDpiAt(POINT point);
// Horizontal numbers by 96 / dpi.x, vertical by 96 / dpi.y, rounded; an axis of DPI 0 is left alone.
void ScaleToDpi(Measured& measured, Dpi dpi);
// The zoom in percent, a "*" zoom being 8 / 3 of its number.
int EffectiveZoom(ZoomLevel zoom);
// Every number by 100 / zoom, rounded; a zoom of 100 or 0 changes nothing.
void ScaleByZoom(Measured& measured, int zoom);
// A text ruler (22) and a status area (25) above the content.
void AllowForRulerAndStatusArea(Measured& measured, bool textRuler, bool statusArea);
// How far the content is scrolled: content × maximum / page, × position / maximum, × 100 / zoom; 0 when
// the page, the maximum or the zoom is 0 or the content's size is unknown (0 or less).
int ScrolledOffset(int contentSize, const SCROLLINFO& bar, int zoom);

} // namespace vell::windows
