// The tests' input to the Win32 backend: focus, keys, text and clicks, and
// the window's thread and messages.
#include "Testing.h"
#include "Win32Native.h"
#include "Win32Testing.h"

namespace toolkit::testing {

using win32_testing::W;

namespace {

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
    // Bits 0 to 15 hold the repeat count of 1, and bits 16 to 23 hold the scan code.
    LPARAM data = 1 | LPARAM(scan) << 16;
    if (key == Key::Enter || key == Key::Delete)
        data |= LPARAM(1) << 24; // the numeric keypad's Enter, and Delete, are extended keys
    if (stroke == Stroke::Up)
        data |= LPARAM(3) << 30;
    return data;
}

void PostKeyTo(HWND window, Key key)
{
    PostMessageW(window, WM_KEYDOWN, VirtualKey(key), KeyData(key, Stroke::Down));
    // Posted rather than sent, so the keys wait in the queue in order with other posted input.
    PostMessageW(window, WM_KEYUP, VirtualKey(key), KeyData(key, Stroke::Up));
}

} // namespace

std::string Focus(const Form &form)
{
    // NameOf walks up from the focused window, so focus in a child of a component still reports
    // that component. No focus gives an empty name.
    return win32::NameOf(form, GetFocus());
}

void SetFocus(const Form &form, const char *name)
{
    ::SetFocus(W(form, name));
}

void PressKey(const Form &, Key key)
{
    PostKeyTo(GetFocus(), key);
    ProcessEvents();
}

void TypeText(const Form &, const std::string &text)
{
    HWND focus = GetFocus();
    // Selecting all text first makes the typed characters replace the old contents. For empty
    // text, a Delete key clears the selection.
    SendMessageW(focus, EM_SETSEL, 0, -1);
    if (text.empty())
        PostKeyTo(focus, Key::Delete);
    for (wchar_t c : win32::WideFromUtf8(text))
        PostMessageW(focus, WM_CHAR, c, 1);
    ProcessEvents();
}

void Click(const Form &form, const char *name)
{
    PostClick(form, name);
    ProcessEvents();
}

void PostClick(const Form &form, const char *name)
{
    HWND window = W(form, name);
    RECT r;
    GetClientRect(window, &r);
    // The click lands at the centre of the component's client area, in client coordinates.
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
    // FormProc returns 1 after running the job, so a result of 1 shows the form handled it rather
    // than the default procedure. A zero result also comes while the form is not fully built, as
    // FormProc then leaves the message to the default procedure.
    DWORD_PTR result = 0;
    // As the system asks whether a window hangs; the time is only a guard.
    return SendMessageTimeoutW(form.native().window, win32::kRunMessage, 0, LPARAM(&job), SMTO_NORMAL, 60000,
                               &result) != 0 &&
           result == 1;
}

void ProcessEvents()
{
    // Three rounds let messages posted while delivering earlier ones be handled too.
    for (int round = 0; round < 3; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // The quit request is posted again so the application's own loop still sees it and
                // ends.
                PostQuitMessage(int(message.wParam));
                return;
            }
            win32::Deliver(message);
        }
    }
}

void ProcessQueued(const Form &form)
{
    bool reached = false;
    const std::function<void()> marker = [&reached] { reached = true; };
    // Posted, as the input is: the queue hands both over in order.
    PostMessageW(form.native().window, win32::kRunMessage, 0, LPARAM(&marker));
    MSG message;
    while (!reached) {
        // Blocks until a message comes. On WM_QUIT the quit is posted again and waiting stops.
        if (GetMessageW(&message, nullptr, 0, 0) <= 0) {
            PostQuitMessage(int(message.wParam));
            return;
        }
        win32::Deliver(message);
    }
}

} // namespace toolkit::testing
