// The form built from its design, and its components' texts and checks.
#include "Win32Backend.h"
#include "Win32Scale.h"

#include <commctrl.h>

namespace toolkit {
namespace win32 {

namespace {

// Each component's control id is this plus its index in the design's component list, so the
// component at index 3 gets 103; a group box's frame takes id 0 instead.
constexpr int kFirstId = 100;

// Made with no place or size: LayOut gives them, at the form's scale.
HWND Create(const wchar_t *windowClass, const std::wstring &text, DWORD style, DWORD exStyle, HWND parent, int id)
{
    return CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                           0, 0, parent, HMENU(INT_PTR(id)), Instance(), nullptr);
}

// Width of `text` in the window's own font, with the height taken from the font's line height
// rather than from the text, so an empty label still gets one line's height.
SIZE TextSize(HWND window, const std::wstring &text)
{
    HDC dc = GetDC(window);
    // The device context starts with the system font, so the window's font is selected in for
    // measuring and the old object is put back before the context is released.
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    size.cy = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

// A tab on the page control `control`, and the container that shows the
// page's components; only the first page shows at start.
HWND MakePage(Form::Native &native, const std::wstring &caption, HWND control, int id)
{
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    std::wstring text = caption;
    // pszText is a non-const pointer, hence the writable copy of the caption; the tab control
    // copies the text on insert.
    item.pszText = text.data();
    // The page's number is its place in native.pages, counted over the whole form; SelectPage
    // takes the same number.
    const int index = int(native.pages.size());
    SendMessageW(control, TCM_INSERTITEMW, WPARAM(index), LPARAM(&item));
    // A child of the tab control itself, so hiding the page hides every component on it.
    HWND page = Create(kContainerClass, caption, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, control, id);
    if (index != 0)
        ShowWindow(page, SW_HIDE);
    native.pages.push_back(page);
    return page;
}

// A container, so that its components count from its corner; the frame and
// caption are drawn by a group box below them (see SendFrameBack). Not
// clipping its children: the frame covers it all and paints no background of
// its own, so the container paints it below.
HWND MakeGroupBox(Form::Native &native, const std::wstring &caption, HWND parent, int id)
{
    HWND box = Create(kContainerClass, caption, 0, WS_EX_CONTROLPARENT, parent, id);
    // Build sets the font only on the window this returns, the container, so the frame gets it
    // here; FALSE skips a repaint, since nothing is placed yet.
    HWND frame = Create(L"BUTTON", caption, BS_GROUPBOX, 0, box, 0);
    SendMessageW(frame, WM_SETFONT, WPARAM(native.font), FALSE);
    return box;
}

// Once the group box's components are made: its frame goes below them.
void SendFrameBack(HWND groupBox)
{
    // Only the z-order changes; place and size stay for LayOut to set.
    SetWindowPos(FrameOf(groupBox), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

HWND MakeWindow(Form::Native &native, const ComponentDesign &c, HWND parent, int id)
{
    const std::wstring caption = WideFromUtf8(c.caption);
    switch (c.kind) {
    case Kind::PageControl:
        // WS_CLIPCHILDREN keeps the tab control from painting over its page containers.
        return Create(WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPCHILDREN, 0, parent, id);
    case Kind::Page:
        return MakePage(native, caption, parent, id);
    case Kind::Label:
        // SS_NOPREFIX shows an ampersand in the caption as itself, not as a mnemonic underline.
        return Create(L"STATIC", caption, SS_LEFT | SS_NOPREFIX, 0, parent, id);
    case Kind::Edit: {
        HWND edit = Create(L"EDIT", caption, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parent, id);
        // A limit of 0 raises the text limit to the edit control's maximum instead of its small
        // default.
        SendMessageW(edit, EM_SETLIMITTEXT, 0, 0);
        return edit;
    }
    case Kind::Button:
        return Create(L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, parent, id);
    case Kind::CheckBox: {
        // BS_AUTOCHECKBOX toggles its own check on a click, so the state CheckedOf reads is kept
        // by the control.
        HWND box = Create(L"BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX, 0, parent, id);
        SendMessageW(box, BM_SETCHECK, c.checked ? BST_CHECKED : BST_UNCHECKED, 0);
        return box;
    }
    case Kind::GroupBox:
        return MakeGroupBox(native, caption, parent, id);
    }
    return nullptr;
}

} // namespace

// Depth first: a component's window is made before its children, which are made inside it, and a
// group box's frame is sent back only after all its children exist.
void Build(Form &form, std::string_view parent, HWND parentWindow)
{
    Form::Native &native = form.native();
    const FormDesign &design = form.Design();
    for (const ComponentDesign *c : ChildrenOf(design, parent)) {
        // c points into design.components, so the pointer difference is its index.
        HWND window = MakeWindow(native, *c, parentWindow, kFirstId + int(c - design.components.data()));
        // Child windows do not take their parent's font, so every component is given the form's
        // font.
        SendMessageW(window, WM_SETFONT, WPARAM(native.font), FALSE);
        native.windows.emplace(c->name, window);
        Build(form, c->name, window);
        if (c->kind == Kind::GroupBox)
            SendFrameBack(window);
    }
}

HWND WindowOf(const Form &form, std::string_view name)
{
    const auto it = form.native().windows.find(name);
    return it == form.native().windows.end() ? nullptr : it->second;
}

// Walks up from `window` through its parents until the form's window, returning the first one that
// is a component; the frame of a group box thus yields the box's name. Empty when none matches or
// `window` is null.
std::string NameOf(const Form &form, HWND window)
{
    for (; window && window != form.native().window; window = GetParent(window))
        for (const auto &[name, candidate] : form.native().windows)
            if (candidate == window)
                return name;
    return "";
}

HWND FrameOf(HWND groupBox)
{
    // The style is masked with BS_TYPEMASK because it also carries the WS_ and other flags; the
    // first child of the group-box type is the frame.
    for (HWND child = GetWindow(groupBox, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
            return child;
    return nullptr;
}

void SizeLabel(HWND label)
{
    const SIZE size = TextSize(label, win32::WideFromUtf8(win32::WindowText(label)));
    // Only the size changes: one text width by one line high, at the place LayOut gave.
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SelectPage(const Form &form, int page)
{
    const std::vector<HWND> &pages = form.native().pages;
    // A number out of range is ignored.
    if (page < 0 || page >= int(pages.size()))
        return;
    HWND control = GetParent(pages[std::size_t(page)]);
    // TCM_SETCURSEL is sent only when the selection differs.
    if (SendMessageW(control, TCM_GETCURSEL, 0, 0) != page)
        SendMessageW(control, TCM_SETCURSEL, WPARAM(page), 0);
    for (std::size_t i = 0; i < pages.size(); ++i)
        ShowWindow(pages[i], int(i) == page ? SW_SHOW : SW_HIDE);
}

} // namespace win32

namespace backend {

Form::Native *NewForm()
{
    return new Form::Native;
}

void BuildForm(Form &form)
{
    win32::RegisterClasses();
    const FormDesign &design = form.Design();
    Form::Native &native = form.native();
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, exStyle = WS_EX_CONTROLPARENT;
    // Placed at the system's scale; on a monitor of another one, sized again at its scale.
    UINT dpi = win32::SystemDpi();
    RECT outer = win32::OuterRect(win32::Scaled(design.clientWidth, dpi), win32::Scaled(design.clientHeight, dpi),
                                  style, exStyle, dpi);
    // The window's outer size is taken from OuterRect's right and bottom, which hold the size for
    // the scaled client area.
    HWND window = CreateWindowExW(exStyle, win32::kFormClass, win32::WideFromUtf8(design.caption).c_str(), style,
                                  win32::Scaled(design.left, dpi), win32::Scaled(design.top, dpi), outer.right,
                                  outer.bottom, win32::applicationWindow, nullptr, win32::Instance(), &form);
    // When the monitor the window lands on has another scale, the size is worked out again there
    // and the window is resized in place.
    if (const UINT monitorDpi = win32::DpiOf(window); monitorDpi != dpi) {
        dpi = monitorDpi;
        outer = win32::OuterRect(win32::Scaled(design.clientWidth, dpi), win32::Scaled(design.clientHeight, dpi),
                                 style, exStyle, dpi);
        SetWindowPos(window, nullptr, 0, 0, outer.right, outer.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    native.dpi = dpi;
    // Made at the final scale and before Build, which hands it to every component.
    native.font = win32::CreateFontAt(design, dpi);
    native.content = CreateWindowExW(WS_EX_CONTROLPARENT, win32::kContainerClass, L"",
                                     WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, window, nullptr,
                                     win32::Instance(), nullptr);
    win32::Build(form, "", native.content);
    win32::LayOut(form);
    // Set only after the components are built and laid out, just before the scroll bars are set.
    native.window = window;
    win32::UpdateScrollBars(form);
}

void ShowForm(Form &form)
{
    if (win32::applicationWindow && !IsWindowVisible(win32::applicationWindow))
        ShowWindow(win32::applicationWindow, SW_SHOWNA);
    ShowWindow(form.native().window, SW_SHOW);
    UpdateWindow(form.native().window);
    const std::vector<const ComponentDesign *> chain = FocusChain(form.Design());
    if (!chain.empty())
        SetFocus(win32::WindowOf(form, chain.front()->name));
}

void EndForm(Form &form)
{
    Form::Native *native = &form.native();
    // The window may already be gone; the font is deleted only after the components using it are
    // destroyed, and the Native is freed last, so form.native() must not be used after this.
    if (IsWindow(native->window))
        DestroyWindow(native->window);
    DeleteObject(native->font);
    delete native;
}

std::string TextOf(const Form &form, const char *name)
{
    return win32::WindowText(win32::WindowOf(form, name));
}

void SetTextOf(Form &form, const char *name, const std::string &text)
{
    HWND window = win32::WindowOf(form, name);
    SetWindowTextW(window, win32::WideFromUtf8(text).c_str());
    const ComponentDesign *design = form.Design().Find(name);
    // A label is resized to its new text; a group box's caption also goes to its frame, which is
    // what draws it.
    if (design && design->kind == Kind::Label)
        win32::SizeLabel(window);
    if (design && design->kind == Kind::GroupBox)
        SetWindowTextW(win32::FrameOf(window), win32::WideFromUtf8(text).c_str());
}

bool CheckedOf(const Form &form, const char *name)
{
    // Only BST_CHECKED counts; any other state, or a window that is not a check box, gives false.
    return SendMessageW(win32::WindowOf(form, name), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SetCheckedOf(Form &form, const char *name, bool checked)
{
    SendMessageW(win32::WindowOf(form, name), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

} // namespace backend
} // namespace toolkit
