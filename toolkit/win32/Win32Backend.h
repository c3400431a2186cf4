// What the Win32 backend's files share among themselves.
#pragma once

#include "Backend.h"
#include "Win32Native.h"

#include <string_view>

namespace toolkit::win32 {

// The window classes, registered once by RegisterClasses.
extern const wchar_t kApplicationClass[];
extern const wchar_t kFormClass[];
extern const wchar_t kContainerClass[];
HINSTANCE Instance();
void RegisterClasses();

// The program's task bar button and owner of every form; null before the
// application is made.
extern HWND applicationWindow;

// Whether work runs under RunWithoutInput now.
bool Busy();

// Shows the top of the core's cursor stack.
void ApplyCursor();
// Over the program's windows while a cursor is pushed: shows it and returns
// true; otherwise the window's own cursor stays.
bool SetCursorOver();

// Sets the scroll bars to the client area and the content's scaled extent,
// and moves the content to the scroll position.
void UpdateScrollBars(Form &form);
// One scroll bar request (WM_HSCROLL or WM_VSCROLL's wParam) on `bar`.
void Scroll(Form &form, int bar, WPARAM request);

// The form that `window` belongs to; null for a window of no form.
Form *FormOf(HWND window);
enum class Direction { Forward, Back };
// Visits the next (or previous) component of the focus chain that shows.
void MoveFocus(Form &form, Direction direction);

// Makes the components of `parent` ("" for the client area) in `parentWindow`.
void Build(Form &form, std::string_view parent, HWND parentWindow);

} // namespace toolkit::win32
