#include "text.h"

namespace standin {

std::vector<Line> splitLines(std::string_view text)
{
    std::vector<Line> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t lf = text.find('\n', pos);
        Line line;
        line.number = out.size() + 1;
        line.offset = pos;
        if (lf == std::string_view::npos) {
            line.text = text.substr(pos);
            pos = text.size();
        } else {
            size_t stop = lf;
            // The stop > pos test keeps an empty line from looking at a byte before its own start.
            // For "a\r\nb", lf is 2 and stop becomes 1: the text is "a", the end "\r\n", and the
            // next line starts at 3.
            if (stop > pos && text[stop - 1] == '\r')
                --stop;
            line.text = text.substr(pos, stop - pos);
            line.end = text.substr(stop, lf + 1 - stop);
            pos = lf + 1;
        }
        out.push_back(line);
    }
    return out;
}

std::string_view firstLine(std::string_view text)
{
    std::string_view line = text.substr(0, text.find('\n'));
    // The line is shorter than the text only when an LF was found, so a CR ending a text without
    // LF stays, as in splitLines.
    if (line.size() < text.size() && !line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

std::string_view trim(std::string_view s)
{
    while (!s.empty() && isBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool isCommentOrEmpty(std::string_view line)
{
    std::string_view t = trim(line);
    return t.empty() || t.front() == '#';
}

std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlank(line[i]))
            ++i;
        size_t start = i;
        while (i < line.size() && !isBlank(line[i]))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

bool hasControl(std::string_view s)
{
    for (char c : s) {
        // Where char is signed, bytes from 0x80 up would be negative and pass as control bytes.
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

} // namespace standin
