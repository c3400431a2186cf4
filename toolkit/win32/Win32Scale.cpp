// The window at the display's scale, and its content scrolled in its client
// area when smaller than the design.
#include "Win32Scale.h"

#include "Win32Backend.h"

#include <commctrl.h>

#include <algorithm>

namespace toolkit::win32 {

namespace {

// The calls that give a dpi per window came with later releases of Windows
// 10: looked up at run time, so that the program starts on the first ones.
struct DpiCalls {
    // Each stays null where user32 lacks the export; every caller below tests it and falls back to
    // the older call.
    decltype(&::GetDpiForWindow) dpiForWindow = nullptr;
    decltype(&::GetDpiForSystem) dpiForSystem = nullptr;
    decltype(&::AdjustWindowRectExForDpi) adjustWindowRect = nullptr;
    decltype(&::GetSystemMetricsForDpi) systemMetrics = nullptr;
};

template <typename Function> Function Lookup(HMODULE module, const char *name)
{
    // GetProcAddress gives a FARPROC; going through void * casts it to the exact pointer type.
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(module, name)));
}

const DpiCalls &Calls()
{
    // Looked up on the first call only; a function-local static is initialised once, even with
    // several threads.
    static const DpiCalls calls = [] {
        const HMODULE user32 = GetModuleHandleW(L"user32.dll");
        DpiCalls found;
        found.dpiForWindow = Lookup<decltype(found.dpiForWindow)>(user32, "GetDpiForWindow");
        found.dpiForSystem = Lookup<decltype(found.dpiForSystem)>(user32, "GetDpiForSystem");
        found.adjustWindowRect = Lookup<decltype(found.adjustWindowRect)>(user32, "AdjustWindowRectExForDpi");
        found.systemMetrics = Lookup<decltype(found.systemMetrics)>(user32, "GetSystemMetricsForDpi");
        return found;
    }();
    return calls;
}

UINT ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // A screen that reports no dpi is taken as the design's 96.
    return dpi > 0 ? UINT(dpi) : kDesignDpi;
}

void Move(HWND window, int left, int top, int width, int height)
{
    SetWindowPos(window, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// The components under `parent`, parents before their children: a page's
// area depends on its page control's size and font.
void Place(Form &form, std::string_view parent)
{
    const UINT dpi = form.native().dpi;
    for (const ComponentDesign *c : ChildrenOf(form.Design(), parent)) {
        HWND window = WindowOf(form, c->name);
        // A page fills its page control's display area: the control's client rectangle shrunk by
        // TCM_ADJUSTRECT (FALSE: from window to display area). The control is placed and sized
        // first, since it is its page's parent.
        if (c->kind == Kind::Page) {
            HWND control = GetParent(window);
            RECT area;
            GetClientRect(control, &area);
            SendMessageW(control, TCM_ADJUSTRECT, FALSE, LPARAM(&area));
            Move(window, area.left, area.top, area.right - area.left, area.bottom - area.top);
        } else {
            // Design places are relative to the parent; at 144 dpi a left of 10 becomes 15.
            Move(window, Scaled(c->left, dpi), Scaled(c->top, dpi), Scaled(c->width, dpi), Scaled(c->height, dpi));
        }
        if (c->kind == Kind::Label)
            SizeLabel(window);
        // The frame covers the group box's container from its corner, at the same scaled size.
        if (c->kind == Kind::GroupBox)
            Move(FrameOf(window), 0, 0, Scaled(c->width, dpi), Scaled(c->height, dpi));
        Place(form, c->name);
    }
}

} // namespace

// MulDiv keeps the product in 64 bits: 11 at 144 dpi is 16.5 and gives 17, -11 gives -17, and 8 at
// 120 gives 10.
int Scaled(int designPixels, UINT dpi)
{
    // Rounded to the nearest pixel, halves away from zero.
    return MulDiv(designPixels, int(dpi), int(kDesignDpi));
}

UINT DpiOf(HWND window)
{
    // A zero from GetDpiForWindow, as for a window that is not valid, falls through to the
    // screen's dpi.
    if (Calls().dpiForWindow)
        if (const UINT dpi = Calls().dpiForWindow(window))
            return dpi;
    return ScreenDpi();
}

UINT SystemDpi()
{
    return Calls().dpiForSystem ? Calls().dpiForSystem() : ScreenDpi();
}

RECT OuterRect(int width, int height, DWORD style, DWORD exStyle, UINT dpi)
{
    RECT outer{0, 0, width, height};
    // Without the per-dpi call, or when it fails, the rectangle is reset and measured with the
    // system's frame sizes.
    if (!Calls().adjustWindowRect || !Calls().adjustWindowRect(&outer, style, FALSE, exStyle, dpi)) {
        outer = {0, 0, width, height};
        AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    }
    // Moved to the origin: a client of 400 by 300 adjusted to {-8, -31, 408, 308} gives {0, 0,
    // 416, 339}.
    return {0, 0, outer.right - outer.left, outer.bottom - outer.top};
}

int SystemMetric(int index, UINT dpi)
{
    return Calls().systemMetrics ? Calls().systemMetrics(index, dpi) : GetSystemMetrics(index);
}

HFONT CreateFontAt(const FormDesign &design, UINT dpi)
{
    // A font is designed in whole points: the design's character height at
    // 96 dpi gives them (11 pixels are 8 points), and they give the height
    // at `dpi` (16 pixels at 144, where scaling 11 would give 17).
    const int points = MulDiv(design.fontPixelHeight, 72, int(kDesignDpi));
    // A negative height asks for the character height, internal leading left out, rather than the
    // cell's.
    return CreateFontW(-MulDiv(points, int(dpi), 72), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE,
                       WideFromUtf8(design.fontFamily).c_str());
}

void LayOut(Form &form)
{
    Form::Native &native = form.native();
    const FormDesign &design = form.Design();
    // The content keeps its scroll offset and takes the design's extent at the form's dpi.
    Move(native.content, -native.scrollX, -native.scrollY, Scaled(design.contentWidth, native.dpi),
         Scaled(design.contentHeight, native.dpi));
    Place(form, "");
}

void ChangeDpi(Form &form, UINT dpi, const RECT &suggested)
{
    // A zero dpi would set both offsets and every size below to 0; it is ignored.
    if (dpi == 0)
        return;
    Form::Native &native = form.native();
    // Scrolled as far into the content as before.
    native.scrollX = MulDiv(native.scrollX, int(dpi), int(native.dpi));
    // 100 pixels in at 96 dpi become 150 at 144.
    native.scrollY = MulDiv(native.scrollY, int(dpi), int(native.dpi));
    native.dpi = dpi;
    // The new font is set on every component before the old one is deleted, as a window keeps
    // using a font it was given.
    const HFONT font = CreateFontAt(form.Design(), dpi);
    for (const ComponentDesign &c : form.Design().components) {
        HWND window = WindowOf(form, c.name);
        SendMessageW(window, WM_SETFONT, WPARAM(font), TRUE);
        if (c.kind == Kind::GroupBox)
            SendMessageW(FrameOf(window), WM_SETFONT, WPARAM(font), TRUE);
    }
    DeleteObject(native.font);
    native.font = font;
    // Laid out, with native.dpi already set, before the move, so the WM_SIZE that SetWindowPos
    // sends finds the new scale.
    LayOut(form);
    SetWindowPos(native.window, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                 suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(native.window, nullptr, TRUE);
}

// The form's client area scrolls its content when smaller than the design.
void UpdateScrollBars(Form &form)
{
    Form::Native &native = form.native();
    const int contentWidth = win32::Scaled(form.Design().contentWidth, native.dpi);
    const int contentHeight = win32::Scaled(form.Design().contentHeight, native.dpi);
    // Twice: a bar that comes or goes changes the other dimension's room.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client;
        GetClientRect(native.window, &client);
        // Range 0 to size - 1 with a page of the client's size: the bar hides when the page covers
        // the range, and the position is kept at most max - page + 1.
        SCROLLINFO info{sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, contentWidth - 1,
                        UINT(client.right), native.scrollX, 0};
        SetScrollInfo(native.window, SB_HORZ, &info, TRUE);
        info = {sizeof info, SIF_RANGE | SIF_PAGE | SIF_POS, 0, contentHeight - 1, UINT(client.bottom),
                native.scrollY, 0};
        SetScrollInfo(native.window, SB_VERT, &info, TRUE);
    }
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_POS;
    GetScrollInfo(native.window, SB_HORZ, &info);
    // Read back after the system has clamped it; a hidden bar leaves no offset.
    native.scrollX = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_HSCROLL) ? info.nPos : 0;
    GetScrollInfo(native.window, SB_VERT, &info);
    native.scrollY = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_VSCROLL) ? info.nPos : 0;
    SetWindowPos(native.content, nullptr, -native.scrollX, -native.scrollY, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void Scroll(Form &form, int bar, WPARAM request)
{
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    GetScrollInfo(form.native().window, bar, &info);
    int position = info.nPos;
    switch (LOWORD(request)) {
    case SB_LINEUP: position -= win32::Scaled(8, form.native().dpi); break;
    case SB_LINEDOWN: position += win32::Scaled(8, form.native().dpi); break;
    case SB_PAGEUP: position -= int(info.nPage); break;
    case SB_PAGEDOWN: position += int(info.nPage); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    // std::max keeps the upper bound at least nMin, which std::clamp needs, when the page exceeds
    // the range; with 600 pixels of content and a page of 400, SB_BOTTOM ends at 200.
    position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - int(info.nPage) + 1));
    (bar == SB_HORZ ? form.native().scrollX : form.native().scrollY) = position;
    UpdateScrollBars(form);
}

} // namespace toolkit::win32
