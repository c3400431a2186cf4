// The form's client area scrolls its content when smaller than the design.
#include "Win32Backend.h"
#include "Win32Scale.h"

#include <algorithm>

namespace toolkit::win32 {

void UpdateScrollBars(Form &form)
{
    Form::Native &native = form.native();
    const int contentWidth = win32::Scaled(form.Design().contentWidth, native.dpi);
    const int contentHeight = win32::Scaled(form.Design().contentHeight, native.dpi);
    // Twice: a bar that comes or goes changes the other dimension's room.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client;
        GetClientRect(native.window, &client);
        // Range 0 to size - 1 with a page of the client's size: without SIF_DISABLENOSCROLL a bar
        // hides once the page covers the range; content of 600 in a client of 400 allows positions
        // 0 to 200.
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
    // The position as the system clamped it; a bar that the style shows as hidden means the
    // content is not scrolled that way.
    native.scrollX = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_HSCROLL) ? info.nPos : 0;
    GetScrollInfo(native.window, SB_VERT, &info);
    native.scrollY = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_VSCROLL) ? info.nPos : 0;
    // Only moves the content; its size is LayOut's.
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
    // A line is 8 design pixels, 12 at 144 dpi.
    case SB_LINEUP: position -= win32::Scaled(8, form.native().dpi); break;
    case SB_LINEDOWN: position += win32::Scaled(8, form.native().dpi); break;
    case SB_PAGEUP: position -= int(info.nPage); break;
    case SB_PAGEDOWN: position += int(info.nPage); break;
    case SB_THUMBTRACK:
    // nTrackPos, read through SIF_ALL, is 32-bit, unlike the position in the message's high word.
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    // std::max keeps the upper bound no lower than nMin, as std::clamp requires, when the page is
    // larger than the range.
    position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - int(info.nPage) + 1));
    (bar == SB_HORZ ? form.native().scrollX : form.native().scrollY) = position;
    UpdateScrollBars(form);
}

} // namespace toolkit::win32
