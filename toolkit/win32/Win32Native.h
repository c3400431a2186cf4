// The Win32 backend's own state behind the toolkit's classes, for the
// backend's sources and its testing library.
#pragma once

#include "Toolkit.h"

#include <windows.h>

#include <map>
#include <string>
#include <vector>

namespace toolkit {

struct Form::Native {
    HWND window = nullptr;  // the form; its client area scrolls `content`
    HWND content = nullptr; // as large as the components' extent
    HFONT font = nullptr; // the design's, at `dpi`
    UINT dpi = 96;        // the scale the form is laid out at
    HWND lastFocus = nullptr; // given back when the form is active again
    int scrollX = 0, scrollY = 0;
    std::map<std::string, HWND, std::less<>> windows;
    std::vector<HWND> pages;
};

struct OpenDialog::Native {
    HWND owner = nullptr;
};

namespace win32 {

// The window's texts are UTF-8 whatever the ANSI code page; the library's
// paths are not (platform/win32/Text.h converts those).
std::wstring WideFromUtf8(const std::string &text);
std::string Utf8FromWide(const std::wstring &text);
std::string WindowText(HWND window);

HWND WindowOf(const Form &form, std::string_view name);
// The component's name for `window` or for the component that holds it; "" for none.
std::string NameOf(const Form &form, HWND window);
void SelectPage(const Form &form, int page);
// The group box that draws the frame and caption of the container `groupBox`.
HWND FrameOf(HWND groupBox);
// Sizes a label to its caption in its font.
void SizeLabel(HWND label);

// What the message loop does with `message`: the Tab key moves the focus
// between components; anything else is translated and dispatched.
void Deliver(MSG &message);

// Messages sent to a form: run the std::function<void()> in lParam.
constexpr UINT kRunMessage = WM_APP + 1;

} // namespace win32
} // namespace toolkit
