#include "settings/keys.h"

#include <limits>

namespace settings::keys {

Refusal WrongType(std::string_view expected) { return {Refusal::kWrongType, "expected " + std::string(expected)}; }

Refusal BadValue(std::string text) { return {Refusal::kBadValue, std::move(text)}; }

std::optional<Refusal> Integer(const Value &value, int32_t &out)
{
    const int64_t *n = std::get_if<int64_t>(&value);
    if (n == nullptr)
        return WrongType("an integer");
    constexpr int64_t low = std::numeric_limits<int32_t>::min();
    constexpr int64_t high = std::numeric_limits<int32_t>::max();
    if (*n < low || *n > high)
        return BadValue("out of what the entry holds (" + std::to_string(low) + " to " + std::to_string(high) + ")");
    out = static_cast<int32_t>(*n);
    return std::nullopt;
}

std::optional<Refusal> OptionalInteger(const Value &value, std::optional<int32_t> &out)
{
    if (std::holds_alternative<std::monostate>(value)) {
        out.reset();
        return std::nullopt;
    }
    int32_t n = 0;
    if (auto refusal = Integer(value, n))
        return refusal;
    out = n;
    return std::nullopt;
}

std::optional<Refusal> Boolean(const Value &value, bool &out)
{
    const bool *b = std::get_if<bool>(&value);
    if (b == nullptr)
        return WrongType("true or false");
    out = *b;
    return std::nullopt;
}

std::string WordList(std::span<const char *const> words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += i + 1 == words.size() ? " or " : ", ";
        out += std::string("\"") + words[i] + "\"";
    }
    return out;
}

std::optional<Refusal> Choice(const Value &value, std::span<const char *const> words, size_t &out)
{
    const std::string *word = std::get_if<std::string>(&value);
    if (word == nullptr)
        return WrongType("one of " + WordList(words));
    for (size_t i = 0; i < words.size(); ++i)
        if (*word == words[i]) {
            out = i;
            return std::nullopt;
        }
    return BadValue("not one of " + WordList(words));
}

std::optional<Refusal> Text(const Value &value, std::string &out)
{
    const std::string *text = std::get_if<std::string>(&value);
    if (text == nullptr)
        return WrongType("a text");
    out = *text;
    return std::nullopt;
}

std::optional<Refusal> EntryText(const Info &info, const Value &value, std::string &out)
{
    const std::string *text = std::get_if<std::string>(&value);
    if (text == nullptr)
        return WrongType("a text");
    for (char c : *text) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F)
            return BadValue("holds a control byte (a line end, a tab, an escape), which the console's entry "
                            "cannot hold");
    }
    if (info.bytes != 0 && text->size() > info.bytes)
        return BadValue(std::to_string(text->size()) + " bytes, more than the " + std::to_string(info.bytes) +
                        " the agent keeps");
    out = *text;
    return std::nullopt;
}

std::optional<Refusal> NumberChoice(const Value &value, std::span<const int32_t> numbers, int32_t &out)
{
    int32_t n = 0;
    if (auto refusal = Integer(value, n))
        return refusal;
    std::string listed;
    for (int32_t number : numbers) {
        if (number == n) {
            out = n;
            return std::nullopt;
        }
        listed += (listed.empty() ? "" : ", ") + std::to_string(number);
    }
    return BadValue(std::to_string(n) + " is not one of " + listed);
}

} // namespace settings::keys
