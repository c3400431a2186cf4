// press_button CAPTION: waits for NOLV ZIP's window, presses its button
// CAPTION as a click would, then prints the text of the box that comes up,
// closes the box and the window. Exits 1 when something does not come.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

HWND found;

BOOL CALLBACK FindButton(HWND window, LPARAM caption)
{
    wchar_t text[64] = {};
    GetWindowTextW(window, text, 64);
    if (lstrcmpW(text, reinterpret_cast<const wchar_t *>(caption)) == 0) {
        found = window;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindBox(HWND window, LPARAM process)
{
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    wchar_t name[16] = {};
    GetClassNameW(window, name, 16);
    if (owner == DWORD(process) && lstrcmpW(name, L"#32770") == 0 && IsWindowVisible(window)) {
        found = window;
        return FALSE;
    }
    return TRUE;
}

// Polls `find` for up to a minute: the program under test starts slowly.
template <typename Find>
HWND WaitFor(Find find)
{
    for (int i = 0; i < 600; ++i) {
        if (HWND window = find())
            return window;
        Sleep(100);
    }
    return nullptr;
}

} // namespace

int wmain(int argc, wchar_t **argv)
{
    if (argc != 2)
        return 2;
    HWND form = WaitFor([] { return FindWindowW(L"NolvZipForm", nullptr); });
    if (!form)
        return 1;
    HWND button = WaitFor([&] {
        found = nullptr;
        EnumChildWindows(form, FindButton, LPARAM(argv[1]));
        return found;
    });
    if (!button)
        return 1;
    DWORD process = 0;
    GetWindowThreadProcessId(form, &process);
    PostMessageW(button, BM_CLICK, 0, 0);
    HWND box = WaitFor([&] {
        found = nullptr;
        EnumWindows(FindBox, LPARAM(process));
        return found;
    });
    if (!box)
        return 1;
    wchar_t text[1024] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    char utf8[4096] = {};
    WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
    std::printf("%s\n", utf8);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    // The window is closed once its box is gone, as a user would.
    if (!WaitFor([&] { return IsWindow(box) ? nullptr : form; }))
        return 1;
    PostMessageW(form, WM_CLOSE, 0, 0);
    return 0;
}
