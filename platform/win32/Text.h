// Paths cross the platform layer as 8-bit strings in the process's ANSI code
// page (UTF-8 under the program's manifest) and reach the system as UTF-16,
// so the wide file API serves callers of either code page.
#pragma once

#include <string>

namespace platform::win32 {

// `text` from the ANSI code page; false when it is not valid there.
bool WideFromAnsi(const std::string &text, std::wstring *wide);
// The same, "" when `text` is not valid there: a path the system then refuses.
std::wstring WideFromAnsi(const std::string &text);
// `wide` in the ANSI code page; false when a character has no place in it.
bool AnsiFromWide(const std::wstring &wide, std::string *text);

// The environment variable `name`, read from the process's own block (so a
// character the ANSI code page lacks is not lost before it matters); false
// when it is not set, is empty, or does not fit the ANSI code page.
bool Environment(const wchar_t *name, std::string *value);

} // namespace platform::win32
