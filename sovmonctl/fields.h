// The JSON form of the models' value types, one way for every area: a number
// as a JSON integer (an entry that holds no number: null), on/off as
// true/false, a text as a string, a choice as one of its words.
#pragma once

#include "area.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace monctl::field {

// An entry's number, or null when it holds none.
Json Number(const std::optional<int32_t> &value);

// Applying one JSON value to a field of the edited values. A whole number that
// a 32-bit entry cannot hold is a bad value; anything but a whole number (or,
// where the entry may be empty, null) is of the wrong type.
std::optional<SetError> SetNumber(const Json &value, int32_t &field);
std::optional<SetError> SetNumber(const Json &value, std::optional<int32_t> &field);
std::optional<SetError> SetFlag(const Json &value, bool &field);
std::optional<SetError> SetText(const Json &value, std::string &field);
// A number that must be one of the choices (the console offers a list).
std::optional<SetError> SetNumberChoice(const Json &value, int32_t &field, std::span<const int32_t> choices);

// One choice: the word the manual page lists and the value the model holds.
struct Word {
    std::string_view word;
    int32_t value;
};
// The word of a value ("" when none has it), and applying a word.
std::string_view WordOf(std::span<const Word> words, int32_t value);
std::optional<SetError> SetWord(const Json &value, int32_t &field, std::span<const Word> words);

// "no such key".
SetError UnknownKey();

} // namespace monctl::field

namespace monctl::field {

// Values made only of entries that may hold no number, each under its key:
// the JSON object and the setting of one key.
template <class Values> struct NumberKey {
    std::string_view key;
    std::optional<int32_t> Values::*member;
};

template <class Values, size_t N> Json Numbers(const Values &v, const NumberKey<Values> (&keys)[N])
{
    Json out = Json::object();
    for (const NumberKey<Values> &k : keys)
        out[std::string(k.key)] = Number(v.*k.member);
    return out;
}

template <class Values, size_t N> std::optional<SetError> SetNumbers(Values &v, const NumberKey<Values> (&keys)[N],
                                                                     std::string_view key, const Json &value)
{
    for (const NumberKey<Values> &k : keys)
        if (k.key == key)
            return SetNumber(value, v.*k.member);
    return UnknownKey();
}

} // namespace monctl::field
