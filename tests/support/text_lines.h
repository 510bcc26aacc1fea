// A text as its lines, for tests that read a program's output or a file.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace sovtest {

// The lines of text without their line ends; a last line without one counts.
inline std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

} // namespace sovtest
