// The host's document window and the mouse location on Windows: the geometry of
// core/mouse/host_window_geometry.h, with the host's answers from calculations in its current environment.
#include "core/mouse/mouse_position.h"

#include "core/identity/host_version.h"
#include "core/mouse/host_window_geometry.h"

namespace vell {
namespace {

class CalculationQueries final : public windows::HostWindowQueries {
public:
    int LayoutViewState() override { return GetLayoutViewState(); }
    ZoomLevel WindowZoomLevel() override { return GetWindowZoomLevel(); }
    int TextRulerVisible() override { return IsTextRulerVisible(); }
    int StatusAreaState() override { return GetStatusAreaState(); }
    int WindowContentHeight() override { return GetWindowContentHeight(); }
    int WindowContentWidth() override { return GetWindowContentWidth(); }
};

} // namespace

bool GetMouseUpPoints(Point& topLeft, Point& bottomRight) {
    CalculationQueries queries;
    return windows::GetMouseUpPoints(HostVersionCode(), queries, topLeft, bottomRight);
}

} // namespace vell
