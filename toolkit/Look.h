// What each backend's testing library supplies for the part of the tests'
// look that is written once, over the design, in Look.cpp.
#pragma once

#include "Toolkit.h"

#include <string>

namespace toolkit::testing::look {

// The page control `pageControl`'s tab `page`: its text; the one selected;
// selecting one, as the user does.
std::string TabText(const Form &form, const char *pageControl, int page);
int SelectedTab(const Form &form, const char *pageControl);
void SelectTab(const Form &form, const char *pageControl, int page);

// The width of `text` in the component's font.
int TextWidth(const Form &form, const char *name, const std::string &text);
// The width a check box's caption takes with the box and the gap before it.
int CheckBoxWidth(const Form &form, const char *name);

} // namespace toolkit::testing::look
