// The application-wide cursor: the core's stack shown over every window of
// the program.
#include "Win32Backend.h"

namespace toolkit {

void win32::ApplyCursor()
{
    SetCursor(LoadCursorW(nullptr, core::CursorNow() == Cursor::Wait ? IDC_WAIT : IDC_ARROW));
}

bool win32::SetCursorOver()
{
    if (core::CursorNow() == Cursor::Default)
        return false;
    ApplyCursor();
    return true;
}

namespace backend {

void PushCursor(Cursor)
{
    win32::ApplyCursor();
}

void PopCursor()
{
    win32::ApplyCursor();
}

} // namespace backend
} // namespace toolkit
