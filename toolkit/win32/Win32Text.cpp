// The window's texts: UTF-8 in the toolkit, UTF-16 for the system.
#include "Win32Native.h"

namespace toolkit::win32 {

std::wstring WideFromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    // The first call only measures the UTF-16 length, and the second converts into a string of
    // that size. Empty text returns early, as a zero length would make the conversion fail.
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring wide(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), wide.data(), size);
    return wide;
}

std::string Utf8FromWide(const std::wstring &text)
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
    // One extra unit leaves room for the terminator. The resize then drops it, keeping only the
    // units copied.
    std::wstring text(std::size_t(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(std::size_t(GetWindowTextW(window, text.data(), int(text.size()))));
    return Utf8FromWide(text);
}

} // namespace toolkit::win32
