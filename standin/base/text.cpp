#include "standin/base/text.h"

#include <algorithm>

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
        auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f)
            return true;
    }
    return false;
}

std::string_view wholeCharacters(std::string_view text, size_t maxBytes)
{
    auto continuation = [](char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; };
    size_t end = std::min(text.size(), maxBytes);
    // A cut inside a character steps back to that character's start.
    if (end < text.size())
        while (end > 0 && continuation(text[end]))
            --end;
    // A character whose lead byte promises more bytes than are left is dropped.
    size_t lead = end;
    while (lead > 0 && end - lead < 4 && continuation(text[lead - 1]))
        --lead;
    if (lead > 0) {
        const auto c = static_cast<unsigned char>(text[lead - 1]);
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        if (length > 1 && end - (lead - 1) < length)
            end = lead - 1;
    } else if (end > 0) {
        end = 0; // nothing but continuation bytes
    }
    return text.substr(0, end);
}

} // namespace standin
