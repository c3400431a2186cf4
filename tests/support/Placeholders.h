// Expected texts written with placeholders ("{pf}", "{tmp}"...) for what a
// test only knows when it runs, such as its temporary folders.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

// `text` with each placeholder replaced by its value.
inline std::string Expand(std::string text, std::initializer_list<std::pair<std::string_view, std::string>> values)
{
    for (const auto &[placeholder, value] : values)
        for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size()))
            text.replace(at, placeholder.size(), value);
    return text;
}
