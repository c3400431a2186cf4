// The window at the display's scale. A design counts pixels at 96 per inch;
// the backend lays it out at the dpi of the monitor the window is on, and
// again when the window moves to a monitor of another scale.
#pragma once

#include "Toolkit.h"

#include <windows.h>

namespace toolkit::win32 {

constexpr UINT kDesignDpi = 96;

// A design length (a place, a size) at `dpi`: the one rounding every
// scaled number goes through.
int Scaled(int designPixels, UINT dpi);

// The dpi of the monitor `window` is on, or the system's where Windows has
// no dpi per window; 96 for a program that is not dpi-aware.
UINT DpiOf(HWND window);
// The dpi a window gets before it exists.
UINT SystemDpi();
// The outer rectangle (from 0, 0) of a window whose client area is `width`
// by `height`, with the frame and title bar of `dpi`.
RECT OuterRect(int width, int height, DWORD style, DWORD exStyle, UINT dpi);
int SystemMetric(int index, UINT dpi);

// The design's font at `dpi`.
HFONT CreateFontAt(const FormDesign &design, UINT dpi);

// Places and sizes every component of `form` as designed, at the form's dpi.
void LayOut(Form &form);
// The window has moved to a monitor of `dpi`: a new font, every component
// laid out again, and the window in `suggested` (screen coordinates). The
// scroll bars are the caller's to update.
void ChangeDpi(Form &form, UINT dpi, const RECT &suggested);

} // namespace toolkit::win32
