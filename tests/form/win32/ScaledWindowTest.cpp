// The window at the display's scale: at the dpi the system starts it with
// (the prefix's LogPixels) and at each scale a move to another monitor
// announces. The places below are the designed ones (DesignedWindow.h) times
// the scale, written out here rather than computed from the design table,
// which they check.
#include "DesignedWindow.h"
#include "WindowTest.h"
#include "Win32Native.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

using toolkit::ComponentDesign;
using toolkit::Kind;

struct Place {
    double left, top, width, height; // a label's width and height: its caption's
};

struct Scale {
    UINT dpi;
    Place window;  // left, top on the screen; the client area's size
    double contentWidth, contentHeight;
    int fontPixelHeight; // 8 points
    int captionMargin;   // room a button or group box keeps beside its caption
};

constexpr designed::Window kAt96 = designed::kWindow;

constexpr Scale kScales[] = {
    {96, {kAt96.client.left, kAt96.client.top, kAt96.client.width, kAt96.client.height}, kAt96.contentWidth,
     kAt96.contentHeight, kAt96.fontPixelHeight, 4},
    {120, {688.75, 341.25, 572.5, 262.5}, 562.5, 241.25, 13, 5},
    {144, {826.5, 409.5, 687, 315}, 675, 289.5, 16, 6},
};

struct Expected {
    const char *name;
    Place at120, at144; // relative to the parent

    Place At(UINT dpi) const
    {
        if (dpi == 120)
            return at120;
        if (dpi == 144)
            return at144;
        const tk::Rect at96 = designed::Find(name)->place;
        return {double(at96.left), double(at96.top), double(at96.width), double(at96.height)};
    }
};

constexpr Expected kPlaces[] = {
    {"PageControl1", {10, 10, 552.5, 231.25}, {12, 12, 663, 277.5}},
    {"Label1", {12.5, 23.75, 0, 0}, {15, 28.5, 0, 0}},
    {"EditFileToZip", {113.75, 20, 367.5, 26.25}, {136.5, 24, 441, 31.5}},
    {"BtnChooseFile", {481.25, 20, 31.25, 25}, {577.5, 24, 37.5, 30}},
    {"BtnZip", {350, 160, 93.75, 31.25}, {420, 192, 112.5, 37.5}},
    {"GroupBox1", {10, 60, 521.25, 91.25}, {12, 72, 625.5, 109.5}},
    {"CBToFloppy", {110, 60, 171.25, 21.25}, {132, 72, 205.5, 25.5}},
    {"EditZipFileName", {105, 20, 366.25, 26.25}, {126, 24, 439.5, 31.5}},
    {"Button2", {472.5, 20, 31.25, 25}, {567, 24, 37.5, 30}},
    {"Label2", {15, 118.75, 0, 0}, {18, 142.5, 0, 0}},
    {"BtnUnZip", {350, 160, 93.75, 31.25}, {420, 192, 112.5, 37.5}},
    {"GroupBox2", {10, 10, 521.25, 91.25}, {12, 12, 625.5, 109.5}},
    {"CBFromFloppy", {126.25, 60, 171.25, 21.25}, {151.5, 72, 205.5, 25.5}},
    {"EditFileToUnZip", {123.75, 22.5, 347.5, 26.25}, {148.5, 27, 417, 31.5}},
    {"Button3", {470, 22.5, 31.25, 25}, {564, 27, 37.5, 30}},
    {"EditFileUnzip", {125, 113.75, 356.25, 26.25}, {150, 136.5, 427.5, 31.5}},
    {"Button1", {483.75, 113.75, 31.25, 25}, {580.5, 136.5, 37.5, 30}},
};

constexpr double kPixel = 1.0; // what rounding each number once may cost

const Scale &ScaleFor(UINT dpi)
{
    for (const Scale &s : kScales)
        if (s.dpi == dpi)
            return s;
    ADD_FAILURE() << "no expected places at " << dpi << " dpi";
    return kScales[0];
}

class ScaledWindow : public WindowTest {
protected:
    // The dpi the system gives the window, as the runner set up the prefix.
    static UINT StartDpi()
    {
        const char *expected = std::getenv("NOLVZIP_EXPECTED_DPI");
        return expected ? UINT(std::stoul(expected)) : 96;
    }

    static RECT OuterOnScreen(const TFormZip &form)
    {
        RECT r;
        GetWindowRect(form.native().window, &r);
        return r;
    }

    // The window moved to a monitor of `dpi`, the system suggesting `suggested`.
    void MoveToMonitor(UINT dpi, RECT suggested)
    {
        SendMessageW(form().native().window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), LPARAM(&suggested));
        tk::ProcessEvents();
    }

    // The height the component's font was made with: negative, a character height.
    LONG RequestedFontHeight(const char *name)
    {
        HWND window = toolkit::win32::WindowOf(form(), name);
        if (HWND frame = toolkit::win32::FrameOf(window); frame && tk::KindOf(form(), name) == Kind::GroupBox)
            window = frame;
        LOGFONTW font{};
        GetObjectW(HFONT(SendMessageW(window, WM_GETFONT, 0, 0)), sizeof font, &font);
        return font.lfHeight;
    }

    void ExpectPlaces(UINT dpi)
    {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        for (const Expected &e : kPlaces) {
            SCOPED_TRACE(e.name);
            ShowItsPage(e.name);
            const Place p = e.At(dpi);
            const tk::Rect r = tk::Geometry(form(), e.name);
            EXPECT_NEAR(r.left, p.left, kPixel);
            EXPECT_NEAR(r.top, p.top, kPixel);
            if (p.width > 0) {
                EXPECT_NEAR(r.width, p.width, kPixel);
                EXPECT_NEAR(r.height, p.height, kPixel);
            }
            // The font asked for, and as Wine's rasteriser draws it, which may
            // round the character height a pixel off.
            EXPECT_EQ(RequestedFontHeight(e.name), -ScaleFor(dpi).fontPixelHeight);
            EXPECT_NEAR(tk::FontPixelHeight(form(), e.name), ScaleFor(dpi).fontPixelHeight, kPixel);
        }
    }

    // What fits its place at 96 dpi fits it at every scale: captions in
    // their controls, labels before their fields, pages below their tabs.
    void ExpectCaptionsFit(UINT dpi)
    {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        WindowTest::ExpectCaptionsFit(ScaleFor(dpi).captionMargin);
        ExpectPagesHoldTheirComponents();
    }

    // Where the system suggests the window go on a monitor of `dpi`: as
    // large as now, at that scale, less `less` pixels each way.
    RECT SuggestedAt(UINT dpi, int less = 0)
    {
        const RECT outer = OuterOnScreen(form());
        const UINT now = form().native().dpi;
        return {outer.left, outer.top, outer.left + MulDiv(outer.right - outer.left, int(dpi), int(now)) - less,
                outer.top + MulDiv(outer.bottom - outer.top, int(dpi), int(now)) - less};
    }
};

TEST_F(ScaledWindow, AwareOfTheDisplaysDpi)
{
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
    ASSERT_EQ(GetDpiForWindow(form().native().window), StartDpi()) << "the Wine prefix's LogPixels";
}

TEST_F(ScaledWindow, OpensAtTheDisplaysScale)
{
    const Scale &scale = ScaleFor(StartDpi());
    const tk::Rect window = tk::WindowClient(form());
    EXPECT_NEAR(window.left, scale.window.left, kPixel);
    EXPECT_NEAR(window.top, scale.window.top, kPixel);
    EXPECT_NEAR(window.width, scale.window.width, kPixel);
    EXPECT_NEAR(window.height, scale.window.height, kPixel);
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));
    EXPECT_FALSE(tk::VerticalScrollBar(form()));
    ExpectPlaces(scale.dpi);
    ExpectCaptionsFit(scale.dpi);
}

TEST_F(ScaledWindow, ScrollsOverTheScaledContent)
{
    const Scale &scale = ScaleFor(StartDpi());
    tk::ResizeClient(form(), int(scale.contentWidth) + 2, int(scale.contentHeight) + 2);
    EXPECT_FALSE(tk::HorizontalScrollBar(form()));
    EXPECT_FALSE(tk::VerticalScrollBar(form()));

    tk::ResizeClient(form(), int(scale.contentWidth) - 40, int(scale.contentHeight) - 40);
    EXPECT_TRUE(tk::HorizontalScrollBar(form()));
    EXPECT_TRUE(tk::VerticalScrollBar(form()));
    // At the end of both bars the content's far corner, the page control's, is in the corner.
    tk::ScrollToEnd(form());
    const tk::Rect control = tk::InClient(form(), "PageControl1");
    const tk::Rect client = tk::WindowClient(form());
    EXPECT_NEAR(control.left + control.width, client.width, kPixel);
    EXPECT_NEAR(control.top + control.height, client.height, kPixel);
}

TEST_F(ScaledWindow, MovingToAMonitorOfAnotherScaleLaysItOutAgain)
{
    const UINT start = StartDpi();
    for (const UINT dpi : {UINT(120), UINT(144), UINT(96), start}) {
        SCOPED_TRACE(std::to_string(dpi) + " dpi");
        const Scale &scale = ScaleFor(dpi);
        // Somewhere else than where it was, about its size at that scale.
        const RECT suggested{int(dpi), int(dpi) / 2, int(dpi) + int(scale.window.width) + 10,
                             int(dpi) / 2 + int(scale.window.height) + 30};
        MoveToMonitor(dpi, suggested);
        const RECT outer = OuterOnScreen(form());
        EXPECT_EQ(outer.left, suggested.left);
        EXPECT_EQ(outer.top, suggested.top);
        EXPECT_EQ(outer.right, suggested.right);
        EXPECT_EQ(outer.bottom, suggested.bottom);
        ExpectPlaces(dpi);
        ExpectCaptionsFit(dpi);
    }
}

TEST_F(ScaledWindow, AScrolledWindowMovedToAMonitorOfAnotherScaleShowsTheSamePartOfItsContent)
{
    if (StartDpi() != 96)
        MoveToMonitor(96, SuggestedAt(96));
    const Scale &from = ScaleFor(96);
    tk::ResizeClient(form(), int(from.contentWidth) - 120, int(from.contentHeight) - 80);
    tk::ScrollToEnd(form());
    const tk::Rect before = tk::InClient(form(), "PageControl1");
    ASSERT_LT(before.left, 0);
    ASSERT_LT(before.top, 0);

    MoveToMonitor(144, SuggestedAt(144, 30));
    EXPECT_TRUE(tk::HorizontalScrollBar(form()));
    EXPECT_TRUE(tk::VerticalScrollBar(form()));
    // As far into the content as before, at the new scale; no further than
    // the end of the range, where the client area grew more than 150 %
    // (frames that do not scale leave it more room). The page control's far
    // corner is the content's.
    const tk::Rect after = tk::InClient(form(), "PageControl1");
    const tk::Rect client = tk::WindowClient(form());
    EXPECT_NEAR(after.left, std::max(before.left * 1.5, double(client.width - after.width)), kPixel);
    EXPECT_NEAR(after.top, std::max(before.top * 1.5, double(client.height - after.height)), kPixel);
    ExpectPlaces(144);

    // The scroll range is the scaled content's: at its end, its far corner
    // is in the client area's.
    tk::ScrollToEnd(form());
    const tk::Rect control = tk::InClient(form(), "PageControl1");
    EXPECT_NEAR(control.left + control.width, client.width, kPixel);
    EXPECT_NEAR(control.top + control.height, client.height, kPixel);
}

} // namespace

int main(int argc, char **argv)
{
    // A test program carries no manifest: the awareness the program's own
    // manifest asks for, set here before any window. Wine makes every program
    // aware from the start and refuses a second setting; AwareOfTheDisplaysDpi
    // checks the outcome either way.
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    toolkit::Application application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
