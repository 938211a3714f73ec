// Where the user last clicked in the host's document window, in layout coordinates: measured from the
// content's top-left corner and from its bottom-right corner. Computed from the window system's
// geometry and from a few calculations evaluated in the host's current environment.
#pragma once

#include "core/shared/globals.h"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The points from the platform's window geometry, by the host's version; false when nothing was written.
// On POSIX systems (mouse_position_posix.cpp): below 1400 false; 1400 to 1599 the host-14 geometry; from
// 1600 the host-16 geometry. On Windows (core/mouse/mouse_position_windows.cpp) the three forms of
// core/mouse/host_window_geometry.h, which write only points that differ from the ones passed in.
bool GetMouseUpPoints(Point& topLeft, Point& bottomRight);

// Evaluates a calculation in the host's current environment and reads its answer as a decimal integer;
// the default when the evaluation fails.
int EvaluateIntegerCalc(std::u16string_view calculation, int defaultValue);

struct ZoomLevel {
    int percent = 100;
    bool starred = false; // the answer's text contained "*"
};
ZoomLevel GetWindowZoomLevel();
int IsTextRulerVisible();
int GetStatusAreaState();
int GetWindowContentHeight();
int GetWindowContentWidth();
int GetLayoutViewState();
// "Get(FilePath)" as UTF-8 (at most 4096 bytes), or nothing when the evaluation fails.
std::optional<std::string> GetFilePath();

} // namespace vell
