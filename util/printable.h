// Names and values a program echoes to a terminal in its messages: what
// came from a document, an argument or the machine is shown with every byte
// that a terminal could take as a command escaped, so an error message can
// never retitle, recolour or clear the screen of the person reading it.
#pragma once

#include <string>
#include <string_view>

namespace printable {

// The text with control bytes (below 0x20, 0x7f), the C1 controls
// (U+0080..U+009F) and every byte that is not part of well-formed UTF-8
// written as \xHH, and a backslash as \\; everything else as it is.
std::string Escaped(std::string_view text);

// Where the well-formed UTF-8 sequence starting at text[at] ends (at + 1 to
// at + 4), or at when the byte there does not start one.
size_t Utf8End(std::string_view text, size_t at);

} // namespace printable
