// The tests' look at the Win32 backend's form: its frame, client area, scroll bars and pages.
#include "Look.h"
#include "Testing.h"
#include "Win32Native.h"
#include "Win32Testing.h"

#include <commctrl.h>

namespace toolkit::testing {

std::string WindowCaption(const Form &form)
{
    return win32::WindowText(form.native().window);
}

Rect WindowClient(const Form &form)
{
    RECT outer, client;
    GetWindowRect(form.native().window, &outer);
    GetClientRect(form.native().window, &client);
    // The position is the outer window's top-left corner in screen coordinates, while the size is
    // the client area's.
    return {outer.left, outer.top, client.right, client.bottom};
}

bool HasIcon(const Form &form)
{
    return GetClassLongPtrW(form.native().window, GCLP_HICON) != 0;
}

void ResizeClient(const Form &form, int width, int height)
{
    HWND window = form.native().window;
    RECT outer{0, 0, width, height};
    // Computes the outer size that gives the requested client size, with the scroll bar styles
    // masked out and no menu.
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_HSCROLL | WS_VSCROLL)), FALSE,
                       DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Queued messages are handled before returning, so tests see the form after the resize.
    ProcessEvents();
}

bool HorizontalScrollBar(const Form &form)
{
    return (GetWindowLongPtrW(form.native().window, GWL_STYLE) & WS_HSCROLL) != 0;
}

bool VerticalScrollBar(const Form &form)
{
    return (GetWindowLongPtrW(form.native().window, GWL_STYLE) & WS_VSCROLL) != 0;
}

void ScrollToEnd(const Form &form)
{
    SendMessageW(form.native().window, WM_HSCROLL, SB_BOTTOM, 0);
    // SB_BOTTOM asks for the range's end. Scroll clamps it to the last position at which a full
    // page still fits.
    SendMessageW(form.native().window, WM_VSCROLL, SB_BOTTOM, 0);
    ProcessEvents();
}

namespace look {

int SelectedTab(const Form &form, const char *pageControl)
{
    // TCM_GETCURSEL gives -1 when no tab is selected.
    return int(SendMessageW(win32::WindowOf(form, pageControl), TCM_GETCURSEL, 0, 0));
}

void SelectTab(const Form &form, const char *, int page)
{
    // The page control's name is not used: the page index alone finds the tab control, as the
    // parent of that page's window.
    win32::SelectPage(form, page);
    ProcessEvents();
}

} // namespace look

} // namespace toolkit::testing
