// The tests' look at the Win32 backend's components: places, kinds, texts and fonts.
#include "Look.h"
#include "Testing.h"
#include "Win32Native.h"
#include "Win32Scale.h"
#include "Win32Testing.h"

#include <commctrl.h>


namespace toolkit::testing {

using win32_testing::PageControl;
using win32_testing::W;

namespace {

// Converts the window's screen rectangle into the reference window's client coordinates. The RECT
// is mapped as its two corner points, and width and height come from the mapped corners.
Rect RectIn(HWND window, HWND reference)
{
    RECT r;
    GetWindowRect(window, &r);
    MapWindowPoints(HWND_DESKTOP, reference, reinterpret_cast<POINT *>(&r), 2);
    return {r.left, r.top, r.right - r.left, r.bottom - r.top};
}

HFONT FontOf(HWND window)
{
    // A group box's container draws nothing: its frame has the font.
    if (HWND frame = win32::FrameOf(window))
        window = frame;
    return HFONT(SendMessageW(window, WM_GETFONT, 0, 0));
}

// Selects the window's font into its device context and reads the metrics. When asked, it also
// reads the face name and the extent of text. The old object is put back and the context released
// before returning.
TEXTMETRICW Metrics(HWND window, std::wstring *face = nullptr, const std::wstring &text = {}, SIZE *size = nullptr)
{
    HDC dc = GetDC(window);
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

} // namespace

Rect Geometry(const Form &form, const char *name)
{
    HWND window = W(form, name);
    // Relative to the parent's client area, which is a page, a group box container or the form's
    // scrolled content window.
    return RectIn(window, GetParent(window));
}

Rect InClient(const Form &form, const char *name)
{
    // Measured against the form's own client area. The content window is moved by the scroll
    // position, so this place shifts when the form scrolls.
    return RectIn(W(form, name), form.native().window);
}

std::string ParentOf(const Form &form, const char *name)
{
    HWND parent = GetParent(W(form, name));
    for (const auto &[candidate, window] : form.native().windows)
        if (window == parent)
            return candidate;
    // Components placed directly on the content window get an empty name, since that window is not
    // among the named windows.
    return "";
}

Kind KindOf(const Form &form, const char *name)
{
    HWND window = W(form, name);
    wchar_t windowClass[64] = {};
    GetClassNameW(window, windowClass, 64);
    const std::wstring c = windowClass;
    // The tab control's class is compared exactly. The other classes are compared without case, as
    // they were created as STATIC, EDIT and BUTTON.
    if (c == WC_TABCONTROLW)
        return Kind::PageControl;
    if (lstrcmpiW(windowClass, L"Static") == 0)
        return Kind::Label;
    if (lstrcmpiW(windowClass, L"Edit") == 0)
        return Kind::Edit;
    // Check boxes are the buttons whose type bits are BS_AUTOCHECKBOX; every other button style
    // counts as a push button.
    if (lstrcmpiW(windowClass, L"Button") == 0)
        return (GetWindowLongPtrW(window, GWL_STYLE) & BS_TYPEMASK) == BS_AUTOCHECKBOX ? Kind::CheckBox : Kind::Button;
    // A container: a page when the page control holds it.
    return GetParent(window) == PageControl(form) ? Kind::Page : Kind::GroupBox;
}

bool IsEnabled(const Form &form, const char *name)
{
    return IsWindowEnabled(W(form, name));
}

namespace look {

std::string TabText(const Form &form, const char *pageControl, int page)
{
    wchar_t text[256] = {};
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text;
    // Tab texts longer than 255 characters come back cut to the buffer.
    item.cchTextMax = 256;
    SendMessageW(W(form, pageControl), TCM_GETITEMW, WPARAM(page), LPARAM(&item));
    return win32::Utf8FromWide(text);
}

int TextWidth(const Form &form, const char *name, const std::string &text)
{
    SIZE size{};
    Metrics(W(form, name), nullptr, win32::WideFromUtf8(text), &size);
    return size.cx;
}

int CheckBoxWidth(const Form &form, const char *name)
{
    // The box, and the gap after it, at the form's scale.
    const UINT dpi = form.native().dpi;
    return TextWidth(form, name, Caption(form, name)) + win32::SystemMetric(SM_CXMENUCHECK, dpi) +
           win32::Scaled(4, dpi);
}

} // namespace look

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
    // The character height without internal leading, which is the size a font is asked for when
    // its height is given as negative.
    return metrics.tmHeight - metrics.tmInternalLeading;
}

bool IsDefaultButton(const Form &form, const char *name)
{
    // BS_DEFPUSHBUTTON is a button type in the low style bits, so it is compared after masking
    // with BS_TYPEMASK.
    return (GetWindowLongPtrW(W(form, name), GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON;
}

} // namespace toolkit::testing
