// Texts the small panels build into fixed-size buffers: a message is cut to
// what its buffer holds, never past it, and never inside a character.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The text as a buffer of size bytes holds it with its NUL: at most size - 1
// bytes, cut before a UTF-8 character that would not fit whole.
inline std::string CutToBuffer(std::string text, size_t size)
{
    const size_t room = size > 0 ? size - 1 : 0;
    if (text.size() <= room)
        return text;
    size_t end = room;
    // Step back over continuation bytes (10xxxxxx) to a character's start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

// A catalogue format with one "%s" filled with the name; "%%" is a percent
// sign and any other conversion is shown as it stands (a catalogue text is
// never used as a printf format).
inline std::string FillName(std::string_view format, std::string_view name)
{
    std::string out;
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (format[i + 1] == 's' && !filled) {
                out += name;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}
