// How a backend stands in for its boxes and open dialog while a test has
// installed answers (testing::Answer): what is recorded and what is chosen
// is the same whatever draws the window.
#pragma once

#include "Testing.h"

#include <optional>
#include <string>

namespace toolkit::answering {

// Whether a test answers the boxes and dialogs now.
bool Installed();

// Records a box as shown instead of showing it.
void RecordBox(const std::string &text, Icon icon, Cursor cursor, Cursor beneath);

// The choice of an open dialog opened on `preset`: a path, or none for a cancel
// (also when no choice is left, which is counted).
std::optional<std::string> NextChoice(const std::string &preset);

} // namespace toolkit::answering
