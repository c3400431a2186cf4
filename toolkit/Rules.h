// The toolkit's rules that depend on no toolkit.
#pragma once

#include <string>

namespace toolkit {

// The executable's file name without its folder ("/" or "\"), cut at its
// first ".", every character after the first in lower case (accented Latin
// letters included): C:\Prog\NOLVZip.exe gives "Nolvzip". UTF-8.
std::string TitleFromExecutable(const std::string &executablePath);

// The central error display's text: a full stop is added when the text is not
// empty and its last byte is above ".", so letters (accented ones included),
// digits and most punctuation get one, and " ", ".", "-", ",", ")" or "!" not.
std::string WithFullStop(const std::string &text);

} // namespace toolkit
