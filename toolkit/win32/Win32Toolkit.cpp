// The toolkit over the Win32 API and its common controls.
#include "Backend.h"
#include "Win32Native.h"
#include "Win32Scale.h"

#include <commctrl.h>
#include <cderr.h>
#include <commdlg.h>

#include <algorithm>

namespace toolkit {

namespace {

const wchar_t kApplicationClass[] = L"NolvZipApplication";
const wchar_t kFormClass[] = L"NolvZipForm";
const wchar_t kContainerClass[] = L"NolvZipContainer";
// Control ids count from 100 by the component's index in the design: the third component, index 2,
// gets 102.
constexpr int kFirstId = 100;

// Owner of every form; it is made in the Application constructor and destroyed with it.
HWND applicationWindow = nullptr;
int busy = 0; // operations running under RunWithoutInput

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

void ApplyCursor()
{
    // The wait cursor while the core reports Wait, and the arrow otherwise.
    SetCursor(LoadCursorW(nullptr, core::CursorNow() == testing::Cursor::Wait ? IDC_WAIT : IDC_ARROW));
}

Form *FormOf(HWND window)
{
    // Only windows under a form's top-level window resolve. The application window, message boxes
    // and other top-level windows give null.
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root)
        return nullptr;
    wchar_t name[32] = {};
    GetClassNameW(root, name, 32);
    if (lstrcmpW(name, kFormClass) != 0)
        return nullptr;
    // The pointer FormProc stored at WM_NCCREATE.
    return reinterpret_cast<Form *>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

bool SetCursorOver(LPARAM)
{
    // Returning false leaves WM_SETCURSOR to the default procedure, which sets the class cursor.
    // True tells the caller the cursor is already set.
    if (core::CursorNow() == testing::Cursor::Default)
        return false;
    ApplyCursor();
    return true;
}

void UpdateScrollBars(Form &form)
{
    Form::Native &native = form.native();
    const int contentWidth = win32::Scaled(form.Design().contentWidth, native.dpi);
    const int contentHeight = win32::Scaled(form.Design().contentHeight, native.dpi);
    // Twice: a bar that comes or goes changes the other dimension's room.
    for (int pass = 0; pass < 2; ++pass) {
        RECT client;
        GetClientRect(native.window, &client);
        // The range is the content size and the page is the client size, so a bar shows only while
        // the content is larger. For content 600 wide in a client 400 wide, positions run from 0
        // to 200, as the system clamps the position to range end minus page plus one.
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
    // A hidden bar leaves no way to scroll back, so its position counts as 0.
    native.scrollX = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_HSCROLL) ? info.nPos : 0;
    GetScrollInfo(native.window, SB_VERT, &info);
    native.scrollY = (GetWindowLongPtrW(native.window, GWL_STYLE) & WS_VSCROLL) ? info.nPos : 0;
    // Moving the content window to the negative scroll offsets shows the part of the content at
    // the scroll position.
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
    // Requests not listed, such as SB_ENDSCROLL, change nothing.
    switch (LOWORD(request)) {
    case SB_LINEUP: position -= win32::Scaled(8, form.native().dpi); break;
    case SB_LINEDOWN: position += win32::Scaled(8, form.native().dpi); break;
    case SB_PAGEUP: position -= int(info.nPage); break;
    case SB_PAGEDOWN: position += int(info.nPage); break;
    case SB_THUMBTRACK:
    // While dragging, the track position is the thumb's place, not yet stored as the position.
    case SB_THUMBPOSITION: position = info.nTrackPos; break;
    case SB_TOP: position = info.nMin; break;
    case SB_BOTTOM: position = info.nMax; break;
    default: return;
    }
    // The last position is nMax - nPage + 1, the start of the final full page. std::max keeps the
    // upper bound from falling below nMin when the page is larger than the range. With nMax 599
    // and nPage 400, SB_BOTTOM's 599 becomes 200.
    position = std::clamp(position, info.nMin, std::max(info.nMin, info.nMax - int(info.nPage) + 1));
    (bar == SB_HORZ ? form.native().scrollX : form.native().scrollY) = position;
    // The position is stored first, then UpdateScrollBars writes it to the bar and moves the
    // content.
    UpdateScrollBars(form);
}

// Visits the next (or previous) component of the focus chain that shows.
void MoveFocus(Form &form, bool back)
{
    std::vector<HWND> chain;
    for (const ComponentDesign *c : FocusChain(form.Design())) {
        HWND window = win32::WindowOf(form, c->name);
        // IsWindowVisible also needs every ancestor visible, so components on hidden pages are
        // skipped.
        if (IsWindowVisible(window) && IsWindowEnabled(window))
            chain.push_back(window);
    }
    if (chain.empty())
        return;
    const std::string current = win32::NameOf(form, GetFocus());
    // With no focus, or focus outside the chain, next stays 0 and the first component takes the
    // focus.
    auto at = std::find(chain.begin(), chain.end(), current.empty() ? nullptr : win32::WindowOf(form, current));
    std::size_t next = 0;
    if (at != chain.end()) {
        const std::size_t i = std::size_t(at - chain.begin());
        // Wraps both ways: with three windows, going back from index 0 gives (0 + 3 - 1) % 3 = 2,
        // the last.
        next = back ? (i + chain.size() - 1) % chain.size() : (i + 1) % chain.size();
    }
    SetFocus(chain[next]);
    wchar_t name[16] = {};
    GetClassNameW(chain[next], name, 16);
    // Edits reached this way get all their text selected.
    if (lstrcmpiW(name, L"Edit") == 0)
        SendMessageW(chain[next], EM_SETSEL, 0, -1);
}

// Pages, group boxes and the scrolled content: button-face background, and
// what their components report goes to the form.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // GA_ROOT skips any nesting of containers, so a component deep inside a group box on a
        // page still reports to FormProc.
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          LONG_PTR(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // The constructor sets native().window only after building and laying out. Until then every
    // message takes the default path, including WM_SIZE and kRunMessage.
    if (!form || !form->native().window)
        return DefWindowProcW(window, message, wParam, lParam);
    Form::Native &native = form->native();
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED)
            form->Clicked(win32::NameOf(*form, HWND(lParam)));
        return 0;
    case WM_NOTIFY: {
        const auto *header = reinterpret_cast<NMHDR *>(lParam);
        if (header->code == TCN_SELCHANGE)
            win32::SelectPage(*form, int(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
        return 0;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        // Labels and check boxes on a page take the page's colour, not the dialog's.
        SetBkColor(HDC(wParam), GetSysColor(COLOR_BTNFACE));
        SetTextColor(HDC(wParam), GetSysColor(COLOR_WINDOWTEXT));
        // The brush belongs to the system and is not deleted.
        return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
    case WM_SETCURSOR:
        if (SetCursorOver(lParam))
            return TRUE;
        break;
    case WM_SIZE:
        // Each resize recomputes the bars, which can themselves change the client size.
        UpdateScrollBars(*form);
        return 0;
    case WM_DPICHANGED:
        // On a monitor of another scale: as the system suggests.
        win32::ChangeDpi(*form, HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        UpdateScrollBars(*form);
        return 0;
    case WM_HSCROLL:
        Scroll(*form, SB_HORZ, wParam);
        return 0;
    case WM_VSCROLL:
        Scroll(*form, SB_VERT, wParam);
        return 0;
    case WM_ACTIVATE:
        // The focus comes back to where it was, not to the form itself.
        if (LOWORD(wParam) == WA_INACTIVE) {
            // Only a focus inside this form is remembered.
            if (HWND focus = GetFocus(); focus && IsChild(window, focus))
                native.lastFocus = focus;
        } else if (native.lastFocus && IsWindow(native.lastFocus)) {
            // IsWindow guards against a remembered window that has since been destroyed.
            SetFocus(native.lastFocus);
        }
        return 0;
    case WM_SYSCOMMAND:
        // The program minimises as a whole: its task bar button is the application's.
        if ((wParam & 0xFFF0) == SC_MINIMIZE && applicationWindow) {
            ShowWindow(applicationWindow, SW_MINIMIZE);
            return 0;
        }
        break;
    case WM_CLOSE:
        // Closing is refused while WorkLoop::Run waits, since Run raises busy for that time.
        if (busy)
            return 0;
        DestroyWindow(window);
        // This ends Application::Run's loop, so closing a form ends the program.
        PostQuitMessage(0);
        return 0;
    case win32::kRunMessage:
        (*reinterpret_cast<const std::function<void()> *>(lParam))();
        return 1;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    // The application window handles only the cursor; everything else takes the default path.
    if (message == WM_SETCURSOR && SetCursorOver(lParam))
        return TRUE;
    return DefWindowProcW(window, message, wParam, lParam);
}

void RegisterClasses()
{
    static bool registered = false;
    // Registration happens once per process, whichever of Application or Form comes first.
    if (registered)
        return;
    registered = true;
    // The standard and tab common control classes are loaded before any control is made.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    // Icon resource 1 of the executable, shared by the form and application classes.
    const HICON icon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = Instance();
    form.hIcon = icon;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    // A system colour index plus one is the form a class background takes for that colour.
    form.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
    // Containers copy the form class, with its button-face background and arrow cursor, but have
    // no icon.
    WNDCLASSEXW container = form;
    container.lpfnWndProc = ContainerProc;
    container.hIcon = nullptr;
    container.lpszClassName = kContainerClass;
    RegisterClassExW(&container);
    WNDCLASSEXW application = form;
    application.lpfnWndProc = ApplicationProc;
    application.lpszClassName = kApplicationClass;
    RegisterClassExW(&application);
}

// Made with no place or size: win32::LayOut gives them, at the form's scale.
HWND Create(const wchar_t *windowClass, const std::wstring &text, DWORD style, DWORD exStyle, HWND parent, int id)
{
    // Every child is visible and clips its siblings. The id goes in the menu argument, as child
    // windows take it there.
    return CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, 0, 0,
                           0, 0, parent, HMENU(INT_PTR(id)), Instance(), nullptr);
}

SIZE TextSize(HWND window, const std::wstring &text)
{
    HDC dc = GetDC(window);
    // Uses the font set with WM_SETFONT, not the device context's default.
    HGDIOBJ old = SelectObject(dc, HGDIOBJ(SendMessageW(window, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // The height is the font's full line height, whatever the text.
    size.cy = metrics.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(window, dc);
    return size;
}

void Build(Form &form, std::string_view parent, HWND parentWindow)
{
    Form::Native &native = form.native();
    const FormDesign &design = form.Design();
    for (const ComponentDesign *c : ChildrenOf(design, parent)) {
        // The component's pointer offset in design.components gives its index, so ChildrenOf's
        // pointers must point into that vector.
        const int id = kFirstId + int(c - design.components.data());
        const std::wstring caption = win32::Wide(c->caption);
        HWND window = nullptr, frame = nullptr;
        switch (c->kind) {
        case Kind::PageControl:
            window = Create(WC_TABCONTROLW, L"", WS_TABSTOP | WS_CLIPCHILDREN, 0, parentWindow, id);
            break;
        case Kind::Page: {
            TCITEMW item{};
            item.mask = TCIF_TEXT;
            // A copy, as pszText is not const.
            std::wstring text = caption;
            item.pszText = text.data();
            // The count of pages made so far, across the form, is both the tab's index and the
            // page's place in native.pages. Every page but the first starts hidden.
            const int index = int(native.pages.size());
            SendMessageW(parentWindow, TCM_INSERTITEMW, WPARAM(index), LPARAM(&item));
            window = Create(kContainerClass, caption, WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parentWindow, id);
            if (index != 0)
                ShowWindow(window, SW_HIDE);
            native.pages.push_back(window);
            break;
        }
        case Kind::Label:
            window = Create(L"STATIC", caption, SS_LEFT | SS_NOPREFIX, 0, parentWindow, id);
            break;
        case Kind::Edit:
            window = Create(L"EDIT", caption, WS_TABSTOP | ES_AUTOHSCROLL, WS_EX_CLIENTEDGE, parentWindow, id);
            // A limit of 0 raises the edit's text limit to the system's maximum.
            SendMessageW(window, EM_SETLIMITTEXT, 0, 0);
            break;
        case Kind::Button:
            window = Create(L"BUTTON", caption, WS_TABSTOP | BS_PUSHBUTTON, 0, parentWindow, id);
            break;
        case Kind::CheckBox:
            window = Create(L"BUTTON", caption, WS_TABSTOP | BS_AUTOCHECKBOX, 0, parentWindow, id);
            SendMessageW(window, BM_SETCHECK, c->checked ? BST_CHECKED : BST_UNCHECKED, 0);
            break;
        case Kind::GroupBox: {
            // A container, so that its components count from its corner; the
            // frame and caption are drawn by a group box below them.
            // Not clipping its children: the frame covers it all and paints
            // no background of its own, so the container paints it below.
            window = Create(kContainerClass, caption, 0, WS_EX_CONTROLPARENT, parentWindow, id);
            // The frame is a child of the container with id 0. It gets its own font, since the
            // step below sets only the container's.
            frame = Create(L"BUTTON", caption, BS_GROUPBOX, 0, window, 0);
            SendMessageW(frame, WM_SETFONT, WPARAM(native.font), FALSE);
            break;
        }
        }
        // The font is set without redrawing, as layout comes later.
        SendMessageW(window, WM_SETFONT, WPARAM(native.font), FALSE);
        native.windows.emplace(c->name, window);
        // Depth first: children are made inside this window, so their places count from its
        // corner.
        Build(form, c->name, window);
        if (frame)
            SetWindowPos(frame, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
}

bool IsInput(UINT message)
{
    // Keyboard, mouse, non-client mouse, raw input, hover and leave messages, system commands,
    // close requests, context menus and application commands: the messages WorkLoop::Run drops
    // while it waits.
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
           message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER ||
           message == WM_MOUSELEAVE || message == WM_SYSCOMMAND || message == WM_CLOSE ||
           message == WM_CONTEXTMENU || message == WM_APPCOMMAND;
}

} // namespace

namespace win32 {

std::wstring Wide(const std::string &text)
{
    if (text.empty())
        return {};
    // Measures the length, then converts into a string of that length. Empty text returns early.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string Narrow(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(std::size_t(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), narrow.data(), size, nullptr, nullptr);
    return narrow;
}

std::string WindowText(HWND window)
{
    // Room for the terminator, which the resize then drops.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Narrow(text);
}

HWND WindowOf(const Form &form, std::string_view name)
{
    const auto it = form.native().windows.find(name);
    // Null for a name the form does not have.
    return it == form.native().windows.end() ? nullptr : it->second;
}

std::string NameOf(const Form &form, HWND window)
{
    // Walks from the window up to the form and returns the first ancestor that is a named
    // component. Reaching the form or null gives an empty name.
    for (; window && window != form.native().window; window = GetParent(window))
        for (const auto &[name, candidate] : form.native().windows)
            if (candidate == window)
                return name;
    return "";
}

HWND FrameOf(HWND groupBox)
{
    // The first child whose button type bits are BS_GROUPBOX, or null when there is none.
    for (HWND child = GetWindow(groupBox, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongPtrW(child, GWL_STYLE) & BS_TYPEMASK) == BS_GROUPBOX)
            return child;
    return nullptr;
}

void SizeLabel(HWND label)
{
    // The label takes exactly its text's width and its font's line height.
    const SIZE size = TextSize(label, win32::Wide(win32::WindowText(label)));
    SetWindowPos(label, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void SelectPage(const Form &form, int page)
{
    const std::vector<HWND> &pages = form.native().pages;
    // Out-of-range pages are ignored.
    if (page < 0 || page >= int(pages.size()))
        return;
    // The page's parent is its tab control.
    HWND control = GetParent(pages[std::size_t(page)]);
    if (SendMessageW(control, TCM_GETCURSEL, 0, 0) != page)
        SendMessageW(control, TCM_SETCURSEL, WPARAM(page), 0);
    for (std::size_t i = 0; i < pages.size(); ++i)
        ShowWindow(pages[i], int(i) == page ? SW_SHOW : SW_HIDE);
}

bool PreTranslate(MSG &message)
{
    // Only the key-down is taken; its key-up still goes through.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        if (Form *form = FormOf(message.hwnd)) {
            // Holding Shift down gives a negative key state, so the focus moves back.
            MoveFocus(*form, GetKeyState(VK_SHIFT) < 0);
            // Swallowed, so the focused control never sees the Tab.
            return true;
        }
    }
    return false;
}

} // namespace win32

Application::Application(int &, char **)
{
    RegisterClasses();
    // The program's task bar button: a window of no size captioned with the
    // title, owner of every form, as the class library of the design did.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    // Centred on the screen with no size. It shows only when a form is first shown.
    applicationWindow = CreateWindowExW(0, kApplicationClass, win32::Wide(ApplicationTitle()).c_str(),
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, x, y, 0,
                                        0, nullptr, nullptr, Instance(), nullptr);
}

Application::~Application()
{
    if (applicationWindow)
        DestroyWindow(applicationWindow);
    applicationWindow = nullptr;
}

int Application::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        // Tab presses are handled before translation and never dispatched.
        if (win32::PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    // The exit code PostQuitMessage gave.
    return int(message.wParam);
}

Form::Form(const FormDesign &design) : design_(design), native_(std::make_unique<Native>())
{
    RegisterClasses();
    const DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, exStyle = WS_EX_CONTROLPARENT;
    // Placed at the system's scale; on a monitor of another one, sized again at its scale.
    UINT dpi = win32::SystemDpi();
    // outer.right and outer.bottom are passed as the width and height.
    RECT outer = win32::OuterRect(win32::Scaled(design.clientWidth, dpi), win32::Scaled(design.clientHeight, dpi),
                                  style, exStyle, dpi);
    // this reaches FormProc at WM_NCCREATE, and the application window owns the form.
    HWND window = CreateWindowExW(exStyle, kFormClass, win32::Wide(design.caption).c_str(), style,
                                  win32::Scaled(design.left, dpi), win32::Scaled(design.top, dpi), outer.right,
                                  outer.bottom, applicationWindow, nullptr, Instance(), this);
    // A form placed on a monitor of another scale is sized again at that monitor's DPI, keeping
    // its place.
    if (const UINT monitorDpi = win32::DpiOf(window); monitorDpi != dpi) {
        dpi = monitorDpi;
        outer = win32::OuterRect(win32::Scaled(design.clientWidth, dpi), win32::Scaled(design.clientHeight, dpi),
                                 style, exStyle, dpi);
        SetWindowPos(window, nullptr, 0, 0, outer.right, outer.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    native_->dpi = dpi;
    native_->font = win32::CreateFontAt(design, dpi);
    // Every component is built inside this content window, so scrolling moves them all at once.
    native_->content = CreateWindowExW(WS_EX_CONTROLPARENT, kContainerClass, L"",
                                       WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 0, 0, window, nullptr,
                                       Instance(), nullptr);
    Build(*this, "", native_->content);
    win32::LayOut(*this);
    // Set last, so FormProc handles messages only once the form is complete.
    native_->window = window;
    // The constructor sizes the bars itself, since WM_SIZE during creation took the default path.
    UpdateScrollBars(*this);
}

Form::~Form()
{
    // Closing the form may have destroyed the window already.
    if (IsWindow(native_->window))
        DestroyWindow(native_->window);
    // The font is deleted after the windows that use it.
    DeleteObject(native_->font);
}

void Form::Show()
{
    if (applicationWindow && !IsWindowVisible(applicationWindow))
        ShowWindow(applicationWindow, SW_SHOWNA);
    ShowWindow(native_->window, SW_SHOW);
    UpdateWindow(native_->window);
    const std::vector<const ComponentDesign *> chain = FocusChain(design_);
    if (!chain.empty())
        SetFocus(win32::WindowOf(*this, chain.front()->name));
}

std::string Component::Text() const
{
    return win32::WindowText(win32::WindowOf(*form_, name_));
}

void Component::SetText(const std::string &text)
{
    HWND window = win32::WindowOf(*form_, name_);
    SetWindowTextW(window, win32::Wide(text).c_str());
    const ComponentDesign *design = form_->Design().Find(name_);
    if (design && design->kind == Kind::Label)
        win32::SizeLabel(window);
    if (design && design->kind == Kind::GroupBox)
        SetWindowTextW(win32::FrameOf(window), win32::Wide(text).c_str());
}

bool Component::Checked() const
{
    // An indeterminate state counts as unchecked.
    return SendMessageW(win32::WindowOf(*form_, name_), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Component::SetChecked(bool checked)
{
    SendMessageW(win32::WindowOf(*form_, name_), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

OpenDialog::OpenDialog(Form &owner, const char *) : native_(std::make_unique<Native>())
{
    // Only the owner window is kept.
    native_->owner = owner.native().window;
}

OpenDialog::~OpenDialog() = default;

namespace backend {

void ShowBox(const std::string &text, testing::Icon icon)
{
    // No owner: centred on the screen, every window of the program disabled.
    MessageBoxW(nullptr, win32::Wide(text).c_str(), win32::Wide(ApplicationTitle()).c_str(),
                MB_OK | (icon == testing::Icon::Stop ? MB_ICONSTOP : 0) | MB_TASKMODAL | MB_SETFOREGROUND);
}

std::optional<std::string> RunOpenDialog(OpenDialog &dialog, const std::string &fileName)
{
    // The longest path the system takes; the name persists in the dialog.
    std::vector<wchar_t> buffer(32768, L'\0');
    const std::wstring preset = win32::Wide(fileName);
    // The preset is cut to leave at least one terminating zero.
    std::copy_n(preset.begin(), std::min(preset.size(), buffer.size() - 1), buffer.begin());
    OPENFILENAMEW settings{};
    settings.lStructSize = sizeof settings;
    settings.hwndOwner = dialog.native().owner;
    settings.lpstrFile = buffer.data();
    settings.nMaxFile = DWORD(buffer.size());
    // No filter, title, initial folder or default extension; no existence
    // checks; free to change the current folder.
    settings.Flags = OFN_HIDEREADONLY | OFN_ENABLESIZING | OFN_EXPLORER;
    BOOL chosen = GetOpenFileNameW(&settings);
    // Cancelling leaves CommDlgExtendedError at 0, so only an invalid preset causes the second
    // try, with an empty name.
    if (!chosen && CommDlgExtendedError() == FNERR_INVALIDFILENAME) {
        // A preset the dialog refuses is no reason not to open it.
        buffer[0] = L'\0';
        chosen = GetOpenFileNameW(&settings);
    }
    if (!chosen)
        return std::nullopt;
    // The text up to the first zero is the chosen path.
    return win32::Narrow(buffer.data());
}

void FollowChoice(const std::string &)
{
    // The system's dialog has made the chosen folder the current one.
}

void PushCursor(testing::Cursor)
{
    // The cursor follows the core's state, not the argument.
    ApplyCursor();
}

void PopCursor()
{
    ApplyCursor();
}

struct WorkLoop::Native {
    HANDLE done = nullptr;
};

WorkLoop::WorkLoop() : native_(std::make_unique<Native>())
{
    // Manual reset and initially unset: once woken, it stays set.
    native_->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WorkLoop::~WorkLoop()
{
    if (native_->done)
        CloseHandle(native_->done);
}

bool WorkLoop::CanWait() const
{
    // False when the event could not be made.
    return native_->done != nullptr;
}

void WorkLoop::Wake()
{
    // Because the event stays set, a Wake before Run makes Run return straight away.
    SetEvent(native_->done);
}

void WorkLoop::Run(const std::function<void()> &woken)
{
    ++busy;
    // Paints, timers and the system's messages are handled, and messages sent
    // from other threads (the system's checks of a live window) answered;
    // the user's clicks and keys are taken from the queue and dropped.
    bool quit = false;
    WPARAM quitCode = 0;
    // WM_QUIT is held back and posted again at the end, so the caller's loop still ends.
    const auto drain = [&] {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                quit = true;
                quitCode = message.wParam;
            } else if (!IsInput(message.message)) {
                DispatchMessageW(&message);
            }
        }
    };
    // Returns WAIT_OBJECT_0 once the event is set, and another value when messages arrive.
    // MWMO_INPUTAVAILABLE wakes it even for messages already in the queue.
    while (MsgWaitForMultipleObjectsEx(1, &native_->done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_OBJECT_0)
        drain();
    // Runs while busy is still counted; the messages it caused are then drained once more.
    woken();
    drain();
    --busy;
    if (quit)
        PostQuitMessage(int(quitCode));
}

} // namespace backend
} // namespace toolkit
