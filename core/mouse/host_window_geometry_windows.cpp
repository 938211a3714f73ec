/*
 * Finds the cursor's place in the host's document window on Windows in one of three ways, chosen
 * by the host's version code, and stores the result as 16-bit points. Host 16 first checks the
 * layout state through HostWindowQueries and requires the window under the cursor to be in this
 * process, with a parent of the host-16 application class if it has a parent. It then measures the
 * cursor in that window's client area and scales the numbers to 96 DPI and by the zoom. Next it
 * moves the vertical numbers for the ruler and the status area, and adds the scrolled offsets from
 * the window's scroll bar controls. Host 14 checks class names up to the grandparent and applies
 * only the DPI scaling. The oldest form measures against the window rectangle two levels below the
 * active window.
 */
#include "core/mouse/host_window_geometry.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string_view>
#include <vector>

namespace vell::windows {
namespace {

// These heights are subtracted from the top-left vertical and added to the bottom-right vertical,
// after the zoom scaling, so the zoom never scales them.
constexpr int kTextRulerHeight = 22;
constexpr int kStatusAreaHeight = 25;
constexpr wchar_t kHost16ApplicationClass[] = L"FMPRO16.0APP";
constexpr wchar_t kMdiClientClass[] = L"MDIClient";
constexpr wchar_t kFrameworkClassPrefix[] = L"Afx:";
constexpr wchar_t kScrollBarClass[] = L"ScrollBar";
// The oldest hosts' content starts this far inside the window's frame.
constexpr int kOldFrameLeft = 6;
constexpr int kOldFrameTop = 25;

std::wstring ClassOf(HWND window) {
    wchar_t name[256] = {};
    // GetClassNameW returns 0 when it fails, so such a window gives an empty name. Names longer
    // than 255 characters are cut short.
    const int length = GetClassNameW(window, name, 256);
    return std::wstring(name, static_cast<size_t>(std::max(length, 0)));
}

bool SameIgnoringCase(std::wstring_view a, std::wstring_view b) {
    // The comparison is ordinal and ignores case, and it counts as equal only when both lengths
    // match as well.
    return CompareStringOrdinal(a.data(), static_cast<int>(a.size()), b.data(), static_cast<int>(b.size()),
                                TRUE) == CSTR_EQUAL;
}

bool BeginsIgnoringCase(std::wstring_view text, std::wstring_view prefix) {
    // The size test comes first, so substr is never asked for more than the text holds.
    return text.size() >= prefix.size() && SameIgnoringCase(text.substr(0, prefix.size()), prefix);
}

int16_t ToCoordinate(int value) {
    // Values outside the 16-bit range are clamped rather than wrapped: 40000 becomes 32767 and
    // -40000 becomes -32768.
    return static_cast<int16_t>(
        std::clamp<int>(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max()));
}

// The cursor's offsets in a window's client area.
std::optional<Measured> MeasureInClientArea(HWND window, POINT cursor) {
    RECT client{};
    // The cursor is a by-value copy, so converting it in place leaves the caller's screen point
    // unchanged.
    if (!ScreenToClient(window, &cursor) || !GetClientRect(window, &client))
        return std::nullopt;
    // Traced: a 600 by 400 client area with the cursor at (100, 40) gives {40, 100, 360, 500}. A
    // cursor outside the area gives negative numbers.
    return Measured{cursor.y, cursor.x, client.bottom - cursor.y, client.right - cursor.x};
}

struct CursorWindow {
    POINT cursor;
    HWND window;
};

std::optional<CursorWindow> WindowUnderCursor() {
    POINT cursor{};
    if (!GetCursorPos(&cursor))
        return std::nullopt;
    HWND window = WindowFromPoint(cursor);
    if (window == nullptr)
        return std::nullopt;
    return CursorWindow{cursor, window};
}

// The scroll bars among a window's children, in the order they are found.
BOOL CALLBACK CollectScrollers(HWND child, LPARAM list) {
    // EnumChildWindows visits every descendant and not only the direct children. The class test is
    // an exact, case-sensitive string comparison, unlike the host checks. Returning TRUE keeps the
    // enumeration going.
    if (ClassOf(child) == kScrollBarClass)
        reinterpret_cast<std::vector<HWND>*>(list)->push_back(child);
    return TRUE;
}

struct Bars {
    HWND vertical = nullptr;
    HWND horizontal = nullptr;
};

// The second bar and then the first, each when visible, by its shape: one no taller than wide is the
// horizontal bar. The first bar so overrides the second.
Bars ClassifyScrollers(const std::vector<HWND>& scrollers) {
    Bars bars;
    // Hidden bars, and bars whose rectangle cannot be read, leave their slot as it was. A square
    // bar counts as horizontal. For example, a bar 20 wide and 380 tall is vertical.
    auto classify = [&](HWND bar) {
        RECT rect{};
        if (!IsWindowVisible(bar) || !GetClientRect(bar, &rect))
            return;
        (rect.bottom - rect.top <= rect.right - rect.left ? bars.horizontal : bars.vertical) = bar;
    };
    // Only the first two bars found are looked at.
    if (scrollers.size() >= 2)
        classify(scrollers[1]);
    if (!scrollers.empty())
        classify(scrollers[0]);
    return bars;
}

std::optional<SCROLLINFO> ScrollInfoOf(HWND bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    // A null bar gives nothing, so a missing bar adds no scrolled offset. SB_CTL reads the bar
    // control's own range, not a window's built-in bars.
    if (bar == nullptr || !GetScrollInfo(bar, SB_CTL, &info))
        return std::nullopt;
    return info;
}

} // namespace

Dpi MonitorDpiAt(POINT point) {
    Dpi dpi;
    HMONITOR monitor = MonitorFromPoint(point, MONITOR_DEFAULTTONEAREST);
    using GetAwareness = HRESULT(WINAPI*)(HANDLE, int*);
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Shcore is loaded at run time, so a system without it falls back to the device context. The
    // unique_ptr frees the library on every return path.
    std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> shcore(
        LoadLibraryW(L"Shcore.dll"), &FreeLibrary);
    if (shcore) {
        auto getAwareness = reinterpret_cast<GetAwareness>(
            reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetProcessDpiAwareness")));
        auto getDpi = reinterpret_cast<GetDpi>(
            reinterpret_cast<void*>(GetProcAddress(shcore.get(), "GetDpiForMonitor")));
        int awareness = 0;
        UINT x = 0, y = 0;
        constexpr int kEffectiveDpi = 0;
        // The effective DPI is used only when both functions are found and both calls succeed.
        if (getAwareness != nullptr && getDpi != nullptr && SUCCEEDED(getAwareness(nullptr, &awareness)) &&
            SUCCEEDED(getDpi(monitor, kEffectiveDpi, &x, &y)))
            return Dpi{static_cast<int>(x), static_cast<int>(y)};
    }
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    // If the monitor cannot be described, the 96 by 96 default is kept.
    if (!GetMonitorInfoW(monitor, &info))
        return dpi;
    if (HDC context = CreateDCW(L"DISPLAY", info.szDevice, nullptr, nullptr)) {
        dpi = Dpi{GetDeviceCaps(context, LOGPIXELSX), GetDeviceCaps(context, LOGPIXELSY)};
        DeleteDC(context);
    }
    return dpi;
}

void ScaleToDpi(Measured& measured, Dpi dpi) {
    // MulDiv rounds to the nearest value, so 150 at 144 DPI becomes 100. A DPI of 0 is skipped
    // because MulDiv cannot divide by it.
    if (dpi.x != 0) {
        measured.topLeftH = MulDiv(measured.topLeftH, 96, dpi.x);
        measured.bottomRightH = MulDiv(measured.bottomRightH, 96, dpi.x);
    }
    if (dpi.y != 0) {
        measured.topLeftV = MulDiv(measured.topLeftV, 96, dpi.y);
        measured.bottomRightV = MulDiv(measured.bottomRightV, 96, dpi.y);
    }
}

int EffectiveZoom(ZoomLevel zoom) {
    // The multiplication comes before the division, so 150 starred is 150 × 8 = 1200, and 1200 / 3
    // = 400.
    return zoom.starred ? zoom.percent * 8 / 3 : zoom.percent;
}

void ScaleByZoom(Measured& measured, int zoom) {
    // A zoom of 100 changes nothing. A zoom of 0 is skipped because MulDiv cannot divide by 0.
    if (zoom == 100 || zoom == 0)
        return;
    for (int* value :
         {&measured.topLeftV, &measured.topLeftH, &measured.bottomRightV, &measured.bottomRightH})
        *value = MulDiv(*value, 100, zoom);
}

void AllowForRulerAndStatusArea(Measured& measured, bool textRuler, bool statusArea) {
    // With both shown, 47 is moved: 22 + 25.
    const int above = (textRuler ? kTextRulerHeight : 0) + (statusArea ? kStatusAreaHeight : 0);
    measured.topLeftV -= above;
    measured.bottomRightV += above;
}

int ScrolledOffset(int contentSize, const SCROLLINFO& bar, int zoom) {
    // These checks keep every later MulDiv away from a divisor of 0.
    if (contentSize <= 0 || bar.nPage == 0 || bar.nMax == 0 || zoom == 0)
        return 0;
    // nPage is unsigned, so it is clamped to the int range before it becomes a divisor.
    const int page = static_cast<int>(std::min<UINT>(bar.nPage, std::numeric_limits<int>::max()));
    int offset = MulDiv(contentSize, bar.nMax, page);
    offset = MulDiv(offset, bar.nPos, bar.nMax);
    // Traced: 2000 × 1000 / 100 = 20000, then 20000 × 250 / 1000 = 5000, and at zoom 200 this
    // becomes 2500.
    return MulDiv(offset, 100, zoom);
}

std::optional<Measured> MeasureHost16(HostWindowQueries& host) {
    if (host.LayoutViewState() != 0)
        return std::nullopt;
    std::optional<CursorWindow> under = WindowUnderCursor();
    if (!under)
        return std::nullopt;
    DWORD owner = 0;
    GetWindowThreadProcessId(under->window, &owner);
    // A window belonging to another process is refused.
    if (owner != GetCurrentProcessId())
        return std::nullopt;
    // A window without a parent passes this check; a parent of any other class refuses it.
    if (HWND parent = GetParent(under->window);
        parent != nullptr && !SameIgnoringCase(ClassOf(parent), kHost16ApplicationClass))
        return std::nullopt;
    // The host is asked for the zoom, ruler and status area only after the window checks pass. It
    // is asked for the content sizes only when a bar of that direction is found.
    const int zoom = EffectiveZoom(host.WindowZoomLevel());
    const bool textRuler = host.TextRulerVisible() != 0;
    const bool statusArea = host.StatusAreaState() != 0;

    std::vector<HWND> scrollers;
    EnumChildWindows(under->window, CollectScrollers, reinterpret_cast<LPARAM>(&scrollers));
    const Bars bars = ClassifyScrollers(scrollers);

    std::optional<Measured> measured = MeasureInClientArea(under->window, under->cursor);
    if (!measured)
        return std::nullopt;
    // The order matters. The DPI and zoom scaling apply to the pixel offsets only, the ruler
    // heights are added unscaled, and the scrolled offset does its own division by the zoom.
    ScaleToDpi(*measured, MonitorDpiAt(under->cursor));
    ScaleByZoom(*measured, zoom);
    AllowForRulerAndStatusArea(*measured, textRuler, statusArea);
    if (std::optional<SCROLLINFO> vertical = ScrollInfoOf(bars.vertical)) {
        const int offset = ScrolledOffset(host.WindowContentHeight(), *vertical, zoom);
        measured->topLeftV += offset;
        measured->bottomRightV -= offset;
    }
    if (std::optional<SCROLLINFO> horizontal = ScrollInfoOf(bars.horizontal)) {
        const int offset = ScrolledOffset(host.WindowContentWidth(), *horizontal, zoom);
        measured->topLeftH += offset;
        measured->bottomRightH -= offset;
    }
    return measured;
}

std::optional<Measured> MeasureHost14() {
    std::optional<CursorWindow> under = WindowUnderCursor();
    if (!under)
        return std::nullopt;
    HWND parent = GetParent(under->window);
    HWND grandparent = parent != nullptr ? GetParent(parent) : nullptr;
    // The class names are checked only when the window has a grandparent, so a top-level window,
    // or a direct child of one, passes unchecked.
    if (grandparent != nullptr && !(SameIgnoringCase(ClassOf(grandparent), kMdiClientClass) &&
                                    BeginsIgnoringCase(ClassOf(parent), kFrameworkClassPrefix) &&
                                    BeginsIgnoringCase(ClassOf(under->window), kFrameworkClassPrefix)))
        return std::nullopt;
    std::optional<Measured> measured = MeasureInClientArea(under->window, under->cursor);
    if (measured)
        ScaleToDpi(*measured, MonitorDpiAt(under->cursor));
    return measured;
}

std::optional<Measured> MeasureOldHost() {
    HWND active = GetActiveWindow();
    // GetTopWindow of a window gives its topmost child in the Z order, so the content is two
    // levels below the active window.
    HWND top = active != nullptr ? GetTopWindow(active) : nullptr;
    HWND content = top != nullptr ? GetTopWindow(top) : nullptr;
    POINT cursor{};
    RECT frame{};
    if (content == nullptr || !GetCursorPos(&cursor) || !GetWindowRect(content, &frame))
        return std::nullopt;
    const int left = frame.left + kOldFrameLeft;
    const int topEdge = frame.top + kOldFrameTop;
    // The screen rectangle is used with only its top and left inset, so the bottom-right numbers
    // run to the outer edges. No DPI scaling is applied.
    return Measured{cursor.y - topEdge, cursor.x - left, frame.bottom - cursor.y, frame.right - cursor.x};
}

bool GetMouseUpPoints(int hostVersionCode, HostWindowQueries& host, Point& topLeft, Point& bottomRight) {
    std::optional<Measured> measured = hostVersionCode >= 1600   ? MeasureHost16(host)
                                       : hostVersionCode >= 1400 ? MeasureHost14()
                                                                 : MeasureOldHost();
    if (!measured)
        return false;
    const Point newTopLeft{ToCoordinate(measured->topLeftV), ToCoordinate(measured->topLeftH)};
    const Point newBottomRight{ToCoordinate(measured->bottomRightV), ToCoordinate(measured->bottomRightH)};
    // The comparison uses the clamped values, so two measurements beyond the 16-bit range that
    // clamp alike count as unchanged.
    if (newTopLeft.v == topLeft.v && newTopLeft.h == topLeft.h && newBottomRight.v == bottomRight.v &&
        newBottomRight.h == bottomRight.h)
        return false;
    topLeft = newTopLeft;
    bottomRight = newBottomRight;
    return true;
}

} // namespace vell::windows
