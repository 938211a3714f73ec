// The host-window geometry in real windows on a display: a document window under the cursor, with the
// window classes of the hosts' versions around it.
#include "core/mouse/host_window_geometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell::windows {
namespace {

// Drives the Windows geometry functions against real windows on the display, so it needs a desktop
// session where the cursor can be moved. Each test builds a small window tree with Windows::Make,
// places the cursor with PointAt, and then calls GetMouseUpPoints with a version code that picks
// the form: 1600 for host 16, 1400 or 1500 for host 14, and 1300 for the oldest. FakeHost supplies
// the host's answers that host 16 asks for. The tests change its fields between calls to reach the
// zoom, ruler and unknown-content cases.
struct FakeHost : HostWindowQueries {
    int layout = 0;
    ZoomLevel zoom{100, false};
    int ruler = 0;
    int status = 0;
    // A nonzero content size is needed for the scrolled offset to be added; 0 or less makes it 0.
    int height = 2000;
    int width = 3000;

    int LayoutViewState() override { return layout; }
    ZoomLevel WindowZoomLevel() override { return zoom; }
    int TextRulerVisible() override { return ruler; }
    int StatusAreaState() override { return status; }
    int WindowContentHeight() override { return height; }
    int WindowContentWidth() override { return width; }
};

// Window classes of this test, registered once.
void RegisterClass(const wchar_t* name) {
    // A second registration of a name already registered fails, and its result is ignored, so Make
    // can call this for every window it creates.
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = name;
    RegisterClassW(&windowClass);
}

// The windows of one test, destroyed at its end.
class Windows {
public:
    ~Windows() {
        // Windows are made parents first, so walking the list backwards destroys children before
        // their parents.
        for (auto it = made_.rbegin(); it != made_.rend(); ++it)
            DestroyWindow(*it);
    }

    HWND Make(const wchar_t* windowClass, HWND parent, int x, int y, int width, int height, DWORD style = 0,
              void* parameter = nullptr) {
        // Without a parent the window is a visible popup; with one it is a visible child, placed
        // in the parent's client coordinates.
        RegisterClass(windowClass);
        HWND window =
            CreateWindowExW(0, windowClass, L"", style | WS_VISIBLE | (parent ? WS_CHILD : WS_POPUP), x, y,
                            width, height, parent, nullptr, GetModuleHandleW(nullptr), parameter);
        made_.push_back(window);
        return window;
    }

    // A scroll bar child of the window: its range 0 to 1000, a page of 100, at 250.
    HWND ScrollBar(HWND parent, int x, int y, int width, int height, bool vertical) {
        HWND bar =
            CreateWindowExW(0, L"ScrollBar", L"", WS_CHILD | WS_VISIBLE | (vertical ? SBS_VERT : SBS_HORZ), x,
                            y, width, height, parent, nullptr, GetModuleHandleW(nullptr), nullptr);
        // The fields are cbSize, fMask, nMin 0, nMax 1000, nPage 100, nPos 250 and nTrackPos. With
        // nPos at 250 of 1000 the bar sits a quarter of the way, which the host-16 test's expected
        // offsets rely on.
        SCROLLINFO info{sizeof info, SIF_ALL, 0, 1000, 100, 250, 0};
        SetScrollInfo(bar, SB_CTL, &info, TRUE);
        return bar;
    }

private:
    std::vector<HWND> made_;
};

void Settle() {
    MSG message;
    // This pumps messages for about 500 ms (20 rounds of 25 ms), so that shown windows and the
    // moved cursor are in place before WindowFromPoint is asked.
    for (int i = 0; i < 20; ++i) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&message);
        Sleep(25);
    }
}

// Puts the cursor on a point of a window's client area.
void PointAt(HWND window, int x, int y) {
    POINT point{x, y};
    ClientToScreen(window, &point);
    SetCursorPos(point.x, point.y);
    Settle();
}

class Geometry : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected numbers are plain client pixels, so a scaled monitor would make ScaleToDpi
        // change them.
        POINT origin{0, 0};
        const Dpi dpi = MonitorDpiAt(origin);
        ASSERT_EQ(dpi.x, 96) << "the expected numbers assume 96 DPI";
        ASSERT_EQ(dpi.y, 96);
    }

    Windows windows_;
    FakeHost host_;
    Point topLeft_{0, 0};
    Point bottomRight_{0, 0};
};

TEST_F(Geometry, Host16MeasuresTheDocumentWithItsScrolledContent) {
    HWND application = windows_.Make(L"FMPRO16.0APP", nullptr, 50, 50, 700, 500);
    HWND document = windows_.Make(L"VellDocument", application, 10, 10, 600, 400);
    windows_.ScrollBar(document, 580, 0, 20, 380, true);
    windows_.ScrollBar(document, 0, 380, 580, 20, false);
    PointAt(document, 100, 40);

    host_.zoom = ZoomLevel{100, false};
    // The cursor is at client (100, 40) of the 600 by 400 document. It is not over either scroll
    // bar, so WindowFromPoint returns the document itself.
    ASSERT_TRUE(GetMouseUpPoints(1600, host_, topLeft_, bottomRight_));
    // Scrolled a quarter: 2000 × 1000 / 100 × 250 / 1000 = 5000 down, 3000 × ... = 7500 across.
    EXPECT_EQ(topLeft_.v, 40 + 5000);
    EXPECT_EQ(topLeft_.h, 100 + 7500);
    EXPECT_EQ(bottomRight_.v, 400 - 40 - 5000);
    EXPECT_EQ(bottomRight_.h, 600 - 100 - 7500);
    // The same cursor gives the same points, so nothing is written and the answer is false.
    EXPECT_FALSE(GetMouseUpPoints(1600, host_, topLeft_, bottomRight_)) << "the mouse at rest";

    host_.zoom = ZoomLevel{200, false};
    host_.ruler = 1;
    host_.height = 0; // unknown: no scrolled offset
    host_.width = 0;
    ASSERT_TRUE(GetMouseUpPoints(1600, host_, topLeft_, bottomRight_));
    // Traced: 40 × 100 / 200 = 20, and then the ruler subtracts 22, giving -2. The bottom-right
    // vertical is 360 / 2 + 22 = 202.
    EXPECT_EQ(topLeft_.v, 40 / 2 - 22);
    EXPECT_EQ(topLeft_.h, 100 / 2);
    EXPECT_EQ(bottomRight_.v, 360 / 2 + 22);
    EXPECT_EQ(bottomRight_.h, 500 / 2);
}

TEST_F(Geometry, Host16WantsBrowseModeAndItsApplicationWindow) {
    HWND application = windows_.Make(L"FMPRO16.0APP", nullptr, 50, 50, 700, 500);
    HWND document = windows_.Make(L"VellDocument", application, 10, 10, 600, 400);
    PointAt(document, 100, 40);
    topLeft_ = Point{7, 7};
    host_.layout = 1;
    // A nonzero layout state ends the host-16 form before any window is looked at.
    EXPECT_FALSE(GetMouseUpPoints(1600, host_, topLeft_, bottomRight_));
    EXPECT_EQ(topLeft_.v, 7) << "nothing written in layout mode";

    host_.layout = 0;
    HWND other = windows_.Make(L"SomeOtherApp", nullptr, 100, 600, 300, 200);
    HWND inner = windows_.Make(L"VellDocument", other, 0, 0, 300, 200);
    PointAt(inner, 10, 10);
    // The inner window's parent has a class other than the host-16 application class, so it is
    // refused.
    EXPECT_FALSE(GetMouseUpPoints(1600, host_, topLeft_, bottomRight_)) << "not in the host's window";
}

TEST_F(Geometry, Host14WantsTheFrameworksDocumentInAnMdiClient) {
    HWND frame = windows_.Make(L"VellFrame", nullptr, 50, 50, 700, 500);
    CLIENTCREATESTRUCT mdi{nullptr, 1000};
    HWND client = CreateWindowExW(0, L"MDIClient", L"", WS_CHILD | WS_VISIBLE, 0, 0, 700, 500, frame, nullptr,
                                  GetModuleHandleW(nullptr), &mdi);
    ASSERT_NE(client, nullptr);
    // The view's grandparent is the MDI client, and both the view and its parent have class names
    // beginning with "Afx:", so the host-14 form accepts it.
    HWND child = windows_.Make(L"Afx:Frame", client, 0, 0, 600, 400);
    HWND view = windows_.Make(L"Afx:View", child, 0, 0, 500, 300);
    PointAt(view, 120, 80);
    ASSERT_TRUE(GetMouseUpPoints(1500, host_, topLeft_, bottomRight_));
    EXPECT_EQ(topLeft_.v, 80);
    EXPECT_EQ(topLeft_.h, 120);
    EXPECT_EQ(bottomRight_.v, 300 - 80);
    EXPECT_EQ(bottomRight_.h, 500 - 120);

    // Hiding the view lets WindowFromPoint find the plain window laid over the same area.
    ShowWindow(view, SW_HIDE);
    HWND plain = windows_.Make(L"PlainView", child, 0, 0, 500, 300);
    PointAt(plain, 10, 10);
    EXPECT_FALSE(GetMouseUpPoints(1400, host_, topLeft_, bottomRight_)) << "not the framework's window";
}

TEST_F(Geometry, OldHostsMeasureTheActiveWindowsInnermostFrame) {
    HWND window = windows_.Make(L"VellOldHost", nullptr, 50, 50, 700, 500, WS_OVERLAPPEDWINDOW);
    // GetTopWindow of the active window gives this child, and of the child gives the content,
    // which is the window the oldest form measures.
    HWND child = windows_.Make(L"VellOldChild", window, 0, 0, 650, 450);
    HWND content = windows_.Make(L"VellOldContent", child, 20, 30, 600, 400);
    SetForegroundWindow(window);
    SetActiveWindow(window);
    PointAt(content, 100, 60);
    ASSERT_EQ(GetActiveWindow(), window);
    RECT frame{};
    GetWindowRect(content, &frame);
    POINT cursor{};
    GetCursorPos(&cursor);
    ASSERT_TRUE(GetMouseUpPoints(1300, host_, topLeft_, bottomRight_));
    // The oldest form uses the content's screen rectangle, insets only its top-left corner by 25
    // down and 6 across, and applies no DPI scaling.
    EXPECT_EQ(topLeft_.v, cursor.y - (frame.top + 25));
    EXPECT_EQ(topLeft_.h, cursor.x - (frame.left + 6));
    EXPECT_EQ(bottomRight_.v, frame.bottom - cursor.y);
    EXPECT_EQ(bottomRight_.h, frame.right - cursor.x);
    EXPECT_EQ(topLeft_.h, 100 - 6) << "relative to the content's own frame";
}

} // namespace
} // namespace vell::windows
