// Text helpers shared by the stand-in's readers: one rule for lines, words,
// blanks and numbers, so every settings file of the agent tree reads alike.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>
#include <type_traits>
#include <vector>

namespace standin {

// One line of a text. The line rule: lines end at LF; a CR directly before
// the LF is part of the line end (so CR LF files read like LF files) and
// any other CR stays in the line. A last line without LF is a line; a text
// ending in LF has no empty line after it.
struct Line {
    std::string_view text; // without its line end
    std::string_view end;  // "\n", "\r\n" or "" (last line without one)
    size_t number = 0;     // from 1
    size_t offset = 0;     // of text in the whole text
};
std::vector<Line> splitLines(std::string_view text);
// The text of the first line ("" for an empty text).
std::string_view firstLine(std::string_view text);

// Blanks are spaces and tabs.
constexpr bool isBlank(char c) { return c == ' ' || c == '\t'; }
std::string_view trim(std::string_view s);

// The comment rule: a line whose first non-blank character is '#' is a
// comment; a line of blanks only is empty. Both are skipped by every reader.
bool isCommentOrEmpty(std::string_view line);

// The words of a line, split at blanks.
std::vector<std::string_view> words(std::string_view line);

// A control byte (0x00-0x1f or 0x7f) anywhere in s.
bool hasControl(std::string_view s);

// The text as UTF-8 cut to at most maxBytes: never inside a character, and
// without a character left incomplete at its end (a tail cut by bytes
// elsewhere is dropped).
std::string_view wholeCharacters(std::string_view text, size_t maxBytes);

// The one number parser: the whole word is a decimal number of T, with a '-'
// for a negative one of a signed T; no '+', no blanks, nothing after it.
template <class T> std::optional<T> parseNumber(std::string_view word)
{
    static_assert(std::is_integral_v<T>);
    if (word.empty() || word.front() == '+')
        return std::nullopt;
    T value {};
    const char *end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, value);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace standin
