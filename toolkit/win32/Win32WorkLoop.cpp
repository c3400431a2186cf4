// The loop that runs while work runs: the windows stay alive and the user's
// input is dropped.
#include "Win32Backend.h"

namespace toolkit {

namespace {

int busy = 0; // operations running under RunWithoutInput

bool IsInput(UINT message)
{
    return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
           (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
           (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK) || message == WM_INPUT ||
           message == WM_NCMOUSEHOVER || message == WM_NCMOUSELEAVE || message == WM_MOUSEHOVER ||
           message == WM_MOUSELEAVE || message == WM_SYSCOMMAND || message == WM_CLOSE ||
           message == WM_CONTEXTMENU || message == WM_APPCOMMAND;
}

} // namespace

bool win32::Busy()
{
    return busy != 0;
}

namespace backend {

struct WorkLoop::Native {
    HANDLE done = nullptr;
};

WorkLoop::WorkLoop() : native_(std::make_unique<Native>())
{
    native_->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

WorkLoop::~WorkLoop()
{
    if (native_->done)
        CloseHandle(native_->done);
}

bool WorkLoop::CanWait() const
{
    return native_->done != nullptr;
}

void WorkLoop::Wake()
{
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
    while (MsgWaitForMultipleObjectsEx(1, &native_->done, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE) !=
           WAIT_OBJECT_0)
        drain();
    woken();
    drain();
    --busy;
    if (quit)
        PostQuitMessage(int(quitCode));
}

} // namespace backend
} // namespace toolkit
