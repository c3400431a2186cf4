// The application: its task bar window, and its message loop with the Tab
// key moving the focus between the components, in the design's order.
#include "Win32Backend.h"

#include <algorithm>

namespace toolkit {

HWND win32::applicationWindow = nullptr;

void backend::StartApplication(int &, char **)
{
    using namespace win32;
    RegisterClasses();
    // The program's task bar button: a window of no size captioned with the
    // title and owner of every form, so that the task bar names the program,
    // not its window, and the program minimises and comes back as a whole.
    const int x = GetSystemMetrics(SM_CXSCREEN) / 2, y = GetSystemMetrics(SM_CYSCREEN) / 2;
    applicationWindow = CreateWindowExW(0, kApplicationClass, WideFromUtf8(ApplicationTitle()).c_str(),
                                        WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPSIBLINGS, x, y, 0,
                                        0, nullptr, nullptr, Instance(), nullptr);
}

void backend::EndApplication()
{
    if (win32::applicationWindow)
        DestroyWindow(win32::applicationWindow);
    win32::applicationWindow = nullptr;
}

int backend::RunMessageLoop()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        win32::Deliver(message);
    return int(message.wParam);
}

namespace win32 {

Form *FormOf(HWND window)
{
    HWND root = GetAncestor(window, GA_ROOT);
    if (!root)
        return nullptr;
    wchar_t name[32] = {};
    GetClassNameW(root, name, 32);
    if (lstrcmpW(name, kFormClass) != 0)
        return nullptr;
    return reinterpret_cast<Form *>(GetWindowLongPtrW(root, GWLP_USERDATA));
}

void MoveFocus(Form &form, Direction direction)
{
    std::vector<HWND> chain;
    for (const ComponentDesign *c : FocusChain(form.Design())) {
        HWND window = win32::WindowOf(form, c->name);
        if (IsWindowVisible(window) && IsWindowEnabled(window))
            chain.push_back(window);
    }
    if (chain.empty())
        return;
    const std::string current = win32::NameOf(form, GetFocus());
    auto at = std::find(chain.begin(), chain.end(), current.empty() ? nullptr : win32::WindowOf(form, current));
    std::size_t next = 0;
    if (at != chain.end()) {
        const std::size_t i = std::size_t(at - chain.begin());
        next = direction == Direction::Back ? (i + chain.size() - 1) % chain.size() : (i + 1) % chain.size();
    }
    SetFocus(chain[next]);
    wchar_t name[16] = {};
    GetClassNameW(chain[next], name, 16);
    if (lstrcmpiW(name, L"Edit") == 0)
        SendMessageW(chain[next], EM_SETSEL, 0, -1);
}

void Deliver(MSG &message)
{
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        if (Form *form = FormOf(message.hwnd)) {
            MoveFocus(*form, GetKeyState(VK_SHIFT) < 0 ? Direction::Back : Direction::Forward);
            return;
        }
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
}

} // namespace win32
} // namespace toolkit
