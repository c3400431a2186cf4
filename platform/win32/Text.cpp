/*
 * Converts between the process's ANSI code page and UTF-16 in both directions, and reads
 * environment variables through the wide API. Each conversion first asks the system for the length
 * it needs, sizes the output to it, then converts again and accepts the result only when that
 * second call fills exactly that length. An invalid or unrepresentable character makes the
 * conversion fail instead of being replaced. Environment relies on AnsiFromWide, so a value that
 * does not fit the code page counts as not set.
 */
#include "Text.h"

#include <windows.h>

#include <vector>

namespace platform::win32 {

bool WideFromAnsi(const std::string &text, std::wstring *wide)
{
    wide->clear();
    if (text.empty())
        return true;
    const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                        nullptr, 0);
    if (n <= 0)
        return false;
    wide->resize(static_cast<size_t>(n));
    return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                 wide->data(), n)
           == n;
}

std::wstring WideFromAnsi(const std::string &text)
{
    std::wstring wide;
    return WideFromAnsi(text, &wide) ? wide : std::wstring();
}

bool AnsiFromWide(const std::wstring &wide, std::string *text)
{
    text->clear();
    if (wide.empty())
        return true;
    // A character replaced by '?' would name another file: refuse instead.
    const bool utf8 = ::GetACP() == CP_UTF8;
    BOOL lossy = FALSE;
    // Under UTF-8, WideCharToMultiByte takes no default-character check, so invalid UTF-16 is
    // refused through WC_ERR_INVALID_CHARS. Other code pages report a substituted character
    // through `lossy`.
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL *check = utf8 ? nullptr : &lossy;
    const int n = ::WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                        nullptr, check);
    if (n <= 0 || lossy)
        return false;
    text->resize(static_cast<size_t>(n));
    return ::WideCharToMultiByte(CP_ACP, flags, wide.data(), static_cast<int>(wide.size()), text->data(), n,
                                 nullptr, check)
               == n
           && !lossy;
}

bool Environment(const wchar_t *name, std::string *value)
{
    std::vector<wchar_t> buffer(260);
    for (;;) {
        const DWORD n = ::GetEnvironmentVariableW(name, buffer.data(), static_cast<DWORD>(buffer.size()));
        // Not set, empty or unreadable: each leaves the caller its fallback.
        if (n == 0)
            return false;
        if (n < buffer.size())
            return AnsiFromWide(std::wstring(buffer.data(), n), value) && !value->empty();
        // When the buffer is too small, the call returns the size it needs, terminator included,
        // so the loop retries at that size. A value that grows between two calls just goes round
        // again.
        buffer.resize(n);
    }
}

} // namespace platform::win32
