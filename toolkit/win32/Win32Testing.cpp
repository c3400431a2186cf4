// The tests' look at the Win32 backend's windows.
#include "Testing.h"
#include "Win32Native.h"
#include "Win32Scale.h"

#include <commctrl.h>

#include <algorithm>

namespace toolkit::testing {

namespace {

HWND W(const Form &form, const char *name)
{
    return win32::WindowOf(form, name);
}

// The window's screen rectangle in `reference`'s client coordinates; MapWindowPoints converts both
// corners as two points.
Rect RectIn(HWND window, HWND reference)
{
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

// Return and Enter share one key; KeyData tells Enter apart by the extended-key bit. Keys not
// listed give 0.
WPARAM VirtualKey(Key key)
{
    switch (key) {
    case Key::Tab: return VK_TAB;
    case Key::Return:
    case Key::Enter: return VK_RETURN;
    case Key::Escape: return VK_ESCAPE;
    case Key::Space: return VK_SPACE;
    case Key::Delete: return VK_DELETE;
    }
    return 0;
}

enum class Stroke { Down, Up };

LPARAM KeyData(Key key, Stroke stroke)
{
    const UINT scan = MapVirtualKeyW(UINT(VirtualKey(key)), MAPVK_VK_TO_VSC);
    // Repeat count 1 in bits 0 to 15 and the scan code from bit 16; a release also sets bit 30
    // (key was down) and bit 31 (going up).
    LPARAM data = 1 | LPARAM(scan) << 16;
    if (key == Key::Enter || key == Key::Delete)
        data |= LPARAM(1) << 24; // the numeric keypad's Enter, and Delete, are extended keys
    if (stroke == Stroke::Up)
        data |= LPARAM(3) << 30;
    return data;
}

void PostKeyTo(HWND window, Key key)
{
    // Posted, not sent, so that they pass through ProcessEvents and the Tab handling there.
    PostMessageW(window, WM_KEYDOWN, VirtualKey(key), KeyData(key, Stroke::Down));
    PostMessageW(window, WM_KEYUP, VirtualKey(key), KeyData(key, Stroke::Up));
}

HFONT FontOf(HWND window)
{
    // A group box's container draws nothing: its frame has the font.
    if (HWND frame = win32::FrameOf(window))
        window = frame;
    return HFONT(SendMessageW(window, WM_GETFONT, 0, 0));
}

TEXTMETRICW Metrics(HWND window, std::wstring *face = nullptr, const std::wstring &text = {}, SIZE *size = nullptr)
{
    HDC dc = GetDC(window);
    // The window's own font, selected into its DC, so the measures are of what it draws; the old
    // object goes back before the DC is released.
    HGDIOBJ old = SelectObject(dc, FontOf(window));
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    if (face) {
        wchar_t name[LF_FACESIZE] = {};
        GetTextFaceW(dc, LF_FACESIZE, name);
        *face = name;
    }
    if (size)
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), size);
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return metrics;
}

HWND PageControl(const Form &form)
{
    // The first page control in design order, or null when the design has none.
    for (const ComponentDesign &c : form.Design().components)
        if (c.kind == Kind::PageControl)
            return W(form, c.name);
    return nullptr;
}

} // namespace

Rect Geometry(const Form &form, const char *name)
{
    HWND window = W(form, name);
    // Relative to the parent's client area, where Place put it.
    return RectIn(window, GetParent(window));
}

Rect InClient(const Form &form, const char *name)
{
    return RectIn(W(form, name), form.native().window);
}

std::string ParentOf(const Form &form, const char *name)
{
    // A reverse search of the name map; "" when no component owns the parent window.
    HWND parent = GetParent(W(form, name));
    for (const auto &[candidate, window] : form.native().windows)
        if (window == parent)
            return candidate;
    return "";
}

Kind KindOf(const Form &form, const char *name)
{
    HWND window = W(form, name);
    wchar_t windowClass[64] = {};
    GetClassNameW(window, windowClass, 64);
    const std::wstring c = windowClass;
    // The class decides the kind; of buttons, only the auto check box style counts as a check box.
    if (c == WC_TABCONTROLW)
        return Kind::PageControl;
    if (lstrcmpiW(windowClass, L"Static") == 0)
        return Kind::Label;
    if (lstrcmpiW(windowClass, L"Edit") == 0)
        return Kind::Edit;
    if (lstrcmpiW(windowClass, L"Button") == 0)
        return (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX ? Kind::CheckBox : Kind::Button;
    // A container: a page when the page control holds it.
    return GetParent(window) == PageControl(form) ? Kind::Page : Kind::GroupBox;
}

bool IsEnabled(const Form &form, const char *name)
{
    return IsWindowEnabled(W(form, name));
}

std::string Caption(const Form &form, const char *name)
{
    HWND window = W(form, name);
    if (KindOf(form, name) == Kind::Page) {
        const auto &pages = form.native().pages;
        // The page's place in native.pages is taken as its tab item's index.
        const int index = int(std::find(pages.begin(), pages.end(), window) - pages.begin());
        wchar_t text[256] = {};
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = text;
        item.cchTextMax = 256;
        SendMessageW(GetParent(window), TCM_GETITEMW, WPARAM(index), LPARAM(&item));
        return win32::Utf8FromWide(text);
    }
    if (KindOf(form, name) == Kind::GroupBox)
        return win32::WindowText(win32::FrameOf(window));
    return win32::WindowText(window);
}

int CaptionWidth(const Form &form, const char *name)
{
    HWND window = W(form, name);
    SIZE size{};
    Metrics(window, nullptr, win32::WideFromUtf8(Caption(form, name)), &size);
    switch (KindOf(form, name)) {
    // A label is sized to its caption by SizeLabel, so its window's width is the caption's.
    case Kind::Label: {
        RECT r;
        GetWindowRect(window, &r);
        return r.right - r.left;
    }
    case Kind::CheckBox: {
        // The box, and the gap after it, at the form's scale.
        const UINT dpi = form.native().dpi;
        // The 4-pixel gap is 6 at 144 dpi.
        return size.cx + win32::SystemMetric(SM_CXMENUCHECK, dpi) + win32::Scaled(4, dpi);
    }
    default:
        return size.cx;
    }
}

int LineHeight(const Form &form, const char *name)
{
    return Metrics(W(form, name)).tmHeight;
}

std::string FontFamily(const Form &form, const char *name)
{
    std::wstring face;
    Metrics(W(form, name), &face);
    return win32::Utf8FromWide(face);
}

int FontPixelHeight(const Form &form, const char *name)
{
    const TEXTMETRICW metrics = Metrics(W(form, name));
    // The character height, cell height less internal leading, as CreateFontAt asks for it by a
    // negative height.
    return metrics.tmHeight - metrics.tmInternalLeading;
}

bool IsDefaultButton(const Form &form, const char *name)
{
    return (GetWindowLongPtrW(W(form, name), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

std::string WindowCaption(const Form &form)
{
    return win32::WindowText(form.native().window);
}

Rect WindowClient(const Form &form)
{
    RECT outer, client;
    GetWindowRect(form.native().window, &outer);
    GetClientRect(form.native().window, &client);
    // The window's outer corner on the screen with the client area's size.
    return {outer.left, outer.top, client.right, client.bottom};
}

bool HasIcon(const Form &form)
{
    // RegisterClasses gives the form class the icon of resource 1; 0 when it was not found.
    return GetClassLongPtrW(form.native().window, GCLP_HICON) != 0;
}

void ResizeClient(const Form &form, int width, int height)
{
    HWND window = form.native().window;
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, DWORD(GetWindowLongPtrW(window, GWL_STYLE) & ~(WS_HSCROLL | WS_VSCROLL)), FALSE,
                       DWORD(GetWindowLongPtrW(window, GWL_EXSTYLE)));
    // Only the size changes; queued messages are then handled.
    SetWindowPos(window, nullptr, 0, 0, outer.right - outer.left, outer.bottom - outer.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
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
    // SB_BOTTOM runs through Scroll, which clamps it to the last page on each bar.
    SendMessageW(form.native().window, WM_HSCROLL, SB_BOTTOM, 0);
    SendMessageW(form.native().window, WM_VSCROLL, SB_BOTTOM, 0);
    ProcessEvents();
}

int CurrentPage(const Form &form)
{
    return int(SendMessageW(PageControl(form), TCM_GETCURSEL, 0, 0));
}

void ShowPage(const Form &form, int page)
{
    win32::SelectPage(form, page);
    ProcessEvents();
}

std::string Focus(const Form &form)
{
    return win32::NameOf(form, GetFocus());
}

void SetFocus(const Form &form, const char *name)
{
    ::SetFocus(W(form, name));
}

void PressKey(const Form &, Key key)
{
    // To whichever window has the focus, not necessarily a component of `form`.
    PostKeyTo(GetFocus(), key);
    ProcessEvents();
}

void TypeText(const Form &, const std::string &text)
{
    HWND focus = GetFocus();
    // The whole text is selected so typing replaces it; an empty text deletes the selection with
    // the Delete key instead.
    SendMessageW(focus, EM_SETSEL, 0, -1);
    if (text.empty())
        PostKeyTo(focus, Key::Delete);
    // One WM_CHAR per UTF-16 unit, with a repeat count of 1.
    for (wchar_t c : win32::WideFromUtf8(text))
        PostMessageW(focus, WM_CHAR, c, 1);
    ProcessEvents();
}

void Click(const Form &form, const char *name)
{
    // PostClick leaves the click queued; here it is handled at once.
    PostClick(form, name);
    ProcessEvents();
}

void PostClick(const Form &form, const char *name)
{
    HWND window = W(form, name);
    RECT r;
    GetClientRect(window, &r);
    // The centre of the client area; a down and an up there make the button report BN_CLICKED.
    const LPARAM at = MAKELPARAM(r.right / 2, r.bottom / 2);
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(window, WM_LBUTTONUP, 0, at);
}

void PostKey(const Form &form, const char *name, Key key)
{
    PostKeyTo(W(form, name), key);
}

bool RunOnWindowThread(const Form &form, const std::function<void()> &job)
{
    // Gives true only when FormProc ran the job, which returns 1 for kRunMessage; a timeout or
    // failure gives false. The call waits for the window's thread to handle it.
    DWORD_PTR result = 0;
    // As the system asks whether a window hangs; the time is only a guard.
    return SendMessageTimeoutW(form.native().window, win32::kRunMessage, 0, LPARAM(&job), SMTO_NORMAL, 60000,
                               &result) != 0 &&
           result == 1;
}

void ProcessEvents()
{
    // Up to three passes over the queue, each until it is empty, stopping early at WM_QUIT.
    for (int round = 0; round < 3; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // WM_QUIT is posted again so the application's own loop still ends.
                PostQuitMessage(int(message.wParam));
                return;
            }
            // Tab moves the focus between components instead of reaching the window.
            if (win32::PreTranslate(message))
                continue;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
}

} // namespace toolkit::testing
