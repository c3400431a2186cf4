#include "Rules.h"

#include <algorithm>

namespace toolkit {

namespace {

// Lower-cases ASCII letters and the Latin-1 capitals (U+00C0 to U+00DE but
// "×"), which are all the capitals an executable's name is likely to hold.
std::string LowerCase(const std::string &text)
{
    std::string lower;
    lower.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 'A' && c <= 'Z') {
            lower += char(c + 32);
        } else if (c == 0xC3 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            lower += text[i];
            lower += char(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 32 : next);
            ++i;
        } else {
            lower += text[i];
        }
    }
    return lower;
}

// Length in bytes of the UTF-8 sequence that starts with `lead`.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead >= 0xF0)
        return 4;
    if (lead >= 0xE0)
        return 3;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

} // namespace

std::string TitleFromExecutable(const std::string &executablePath)
{
    const std::size_t slash = executablePath.find_last_of("/\\");
    std::string name = slash == std::string::npos ? executablePath : executablePath.substr(slash + 1);
    name = name.substr(0, name.find('.'));
    if (name.empty())
        return name;
    const std::size_t first = std::min(SequenceLength(static_cast<unsigned char>(name[0])), name.size());
    return name.substr(0, first) + LowerCase(name.substr(first));
}

std::string WithFullStop(const std::string &text)
{
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        return text + '.';
    return text;
}

} // namespace toolkit
