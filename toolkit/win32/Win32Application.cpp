// The application: its task bar window and its message loop.
#include "Win32Backend.h"

namespace toolkit {

HWND win32::applicationWindow = nullptr;

Application::Application(int &, char **)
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

Application::~Application()
{
    if (win32::applicationWindow)
        DestroyWindow(win32::applicationWindow);
    win32::applicationWindow = nullptr;
}

int Application::Run()
{
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (win32::PreTranslate(message))
            continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}

} // namespace toolkit
