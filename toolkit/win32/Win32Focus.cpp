// The Tab key between the components, in the design's order.
#include "Win32Backend.h"

#include <algorithm>

namespace toolkit::win32 {

// Finds the form by the window's top-level ancestor: only a window of the form class counts, and
// its user data holds the Form pointer that FormProc stores on WM_NCCREATE. Any other top-level
// window gives null.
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
    // With the focus outside the chain, `at` is the end and the first component gets the focus;
    // with three in the chain and the focus on the first, Back gives (0 + 3 - 1) % 3 = 2, the
    // last.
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

bool PreTranslate(MSG &message)
{
    // True tells the loop that the message is consumed and must not be translated or dispatched.
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB) {
        if (Form *form = FormOf(message.hwnd)) {
            MoveFocus(*form, GetKeyState(VK_SHIFT) < 0 ? Direction::Back : Direction::Forward);
            return true;
        }
    }
    return false;
}

} // namespace toolkit::win32
