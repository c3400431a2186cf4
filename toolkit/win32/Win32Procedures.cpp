// The window procedures: the form's, its containers' and the application's,
// and the classes that name them.
#include "Win32Backend.h"
#include "Win32Scale.h"

#include <commctrl.h>

namespace toolkit::win32 {

const wchar_t kApplicationClass[] = L"NolvZipApplication";
const wchar_t kFormClass[] = L"NolvZipForm";
const wchar_t kContainerClass[] = L"NolvZipContainer";

HINSTANCE Instance()
{
    return GetModuleHandleW(nullptr);
}

namespace {

// Pages, group boxes and the scrolled content: button-face background, and
// what their components report goes to the form.
LRESULT CALLBACK ContainerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return SendMessageW(GetAncestor(window, GA_ROOT), message, wParam, lParam);
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A button pressed or a check box changed, as the form's handlers see it.
void OnCommand(Form &form, WPARAM wParam, LPARAM lParam)
{
    if (HIWORD(wParam) == BN_CLICKED)
        form.Clicked(NameOf(form, HWND(lParam)));
}

void OnNotify(Form &form, LPARAM lParam)
{
    const auto *header = reinterpret_cast<NMHDR *>(lParam);
    if (header->code == TCN_SELCHANGE)
        SelectPage(form, int(SendMessageW(header->hwndFrom, TCM_GETCURSEL, 0, 0)));
}

// Labels and check boxes on a page take the page's colour, not the dialog's.
LRESULT PageColours(HDC dc)
{
    SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    return LRESULT(GetSysColorBrush(COLOR_BTNFACE));
}

// The focus comes back to where it was, not to the form itself.
void OnActivate(Form &form, WPARAM wParam)
{
    Form::Native &native = form.native();
    if (LOWORD(wParam) == WA_INACTIVE) {
        if (HWND focus = GetFocus(); focus && IsChild(native.window, focus))
            native.lastFocus = focus;
    } else if (native.lastFocus && IsWindow(native.lastFocus)) {
        SetFocus(native.lastFocus);
    }
}

// The program minimises as a whole: its task bar button is the application's.
bool MinimiseApplication(WPARAM wParam)
{
    if ((wParam & 0xFFF0) != SC_MINIMIZE || !applicationWindow)
        return false;
    ShowWindow(applicationWindow, SW_MINIMIZE);
    return true;
}

void OnClose(HWND window)
{
    if (Busy())
        return;
    DestroyWindow(window);
    PostQuitMessage(0);
}

LRESULT CALLBACK FormProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE)
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          LONG_PTR(reinterpret_cast<CREATESTRUCTW *>(lParam)->lpCreateParams));
    auto *form = reinterpret_cast<Form *>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!form || !form->native().window)
        return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
    case WM_COMMAND:
        OnCommand(*form, wParam, lParam);
        return 0;
    case WM_NOTIFY:
        OnNotify(*form, lParam);
        return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
        return PageColours(HDC(wParam));
    case WM_SETCURSOR:
        if (SetCursorOver())
            return TRUE;
        break;
    case WM_SIZE:
        UpdateScrollBars(*form);
        return 0;
    case WM_DPICHANGED:
        // On a monitor of another scale: as the system suggests.
        ChangeDpi(*form, HIWORD(wParam), *reinterpret_cast<const RECT *>(lParam));
        UpdateScrollBars(*form);
        return 0;
    case WM_HSCROLL:
        Scroll(*form, SB_HORZ, wParam);
        return 0;
    case WM_VSCROLL:
        Scroll(*form, SB_VERT, wParam);
        return 0;
    case WM_ACTIVATE:
        OnActivate(*form, wParam);
        return 0;
    case WM_SYSCOMMAND:
        if (MinimiseApplication(wParam))
            return 0;
        break;
    case WM_CLOSE:
        OnClose(window);
        return 0;
    case kRunMessage:
        (*reinterpret_cast<const std::function<void()> *>(lParam))();
        return 1;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK ApplicationProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_SETCURSOR && SetCursorOver())
        return TRUE;
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

void RegisterClasses()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES};
    InitCommonControlsEx(&controls);
    const HICON icon = LoadIconW(Instance(), MAKEINTRESOURCEW(1));
    WNDCLASSEXW form{};
    form.cbSize = sizeof form;
    form.lpfnWndProc = FormProc;
    form.hInstance = Instance();
    form.hIcon = icon;
    form.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    form.hbrBackground = HBRUSH(COLOR_BTNFACE + 1);
    form.lpszClassName = kFormClass;
    RegisterClassExW(&form);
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

} // namespace toolkit::win32
