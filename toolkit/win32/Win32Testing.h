// What the Win32 backend's test files share.
#pragma once

#include "Testing.h"
#include "Win32Native.h"

namespace toolkit::testing::win32_testing {

inline HWND W(const Form &form, const char *name)
{
    return win32::WindowOf(form, name);
}

// The form's page control; null where it has none.
inline HWND PageControl(const Form &form)
{
    for (const ComponentDesign &c : form.Design().components)
        if (c.kind == Kind::PageControl)
            return W(form, c.name);
    return nullptr;
}

} // namespace toolkit::testing::win32_testing
