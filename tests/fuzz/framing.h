// The documented framing of the files the stand-in writes whole, as the fuzz
// targets check it: the writer's format line first, its end line last; a file
// with the format line and no end line is cut short and never reads.
#pragma once

#include <string>
#include <string_view>

namespace fuzz {

inline std::string_view lineAt(std::string_view text, size_t &pos)
{
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos)
        end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

// The format line is there and no end line follows it.
inline bool cutShort(std::string_view text, std::string_view format)
{
    size_t pos = 0;
    if (lineAt(text, pos) != "# sov-format " + std::string(format) + " 1")
        return false;
    while (pos < text.size())
        if (lineAt(text, pos) == "# sov-end")
            return false;
    return true;
}

// What the writer writes: the format line first and the end line last.
inline bool writtenWhole(std::string_view text, std::string_view format)
{
    return text.starts_with("# sov-format " + std::string(format) + " 1\n") && text.ends_with("\n# sov-end\n");
}

} // namespace fuzz
