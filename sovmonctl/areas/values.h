// What the adapters share in reading a JSON value for a key and in naming
// why it does not fit.
#pragma once

#include "settings/message.h"
#include "sovmonctl/area.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace monctl::values {

inline SetError UnknownKey() { return {SetError::kUnknownKey, "no such key"}; }

inline SetError WrongType(std::string_view expected)
{
    return {SetError::kWrongType, "expected " + std::string(expected)};
}

inline SetError BadValue(std::string text) { return {SetError::kBadValue, std::move(text)}; }

// A JSON integer that a field of type T holds; nothing for any other value
// (the caller answers a non-integer with WrongType, a number T cannot hold
// with BadValue: see Integer).
template <class T> std::optional<T> IntegerOf(const Json &value)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(v);
    }
    if (value.is_number_integer()) {
        const auto v = value.get<int64_t>();
        if (v < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
            v > static_cast<int64_t>(std::numeric_limits<T>::max()))
            return std::nullopt;
        return static_cast<T>(v);
    }
    return std::nullopt;
}

// An integer of type T into out; the error when the value is no integer or
// one that the entry cannot hold.
template <class T> std::optional<SetError> Integer(const Json &value, T &out)
{
    if (!value.is_number_integer())
        return WrongType("an integer");
    auto v = IntegerOf<T>(value);
    if (!v)
        return BadValue("out of what the entry holds (" + std::to_string(std::numeric_limits<T>::min()) + " to " +
                        std::to_string(std::numeric_limits<T>::max()) + ")");
    out = *v;
    return std::nullopt;
}

// An integer of type T or null (an entry that holds no number).
template <class T> std::optional<SetError> OptionalInteger(const Json &value, std::optional<T> &out)
{
    if (value.is_null()) {
        out.reset();
        return std::nullopt;
    }
    T v {};
    if (auto error = Integer(value, v))
        return error;
    out = v;
    return std::nullopt;
}

inline std::optional<SetError> Boolean(const Json &value, bool &out)
{
    if (!value.is_boolean())
        return WrongType("true or false");
    out = value.get<bool>();
    return std::nullopt;
}

// "a", "b" or "c".
inline std::string ChoiceList(std::span<const char *const> words)
{
    std::string out;
    for (size_t i = 0; i < words.size(); ++i) {
        if (i > 0)
            out += i + 1 == words.size() ? " or " : ", ";
        out += std::string("\"") + words[i] + "\"";
    }
    return out;
}

// The position of the word among the choices.
inline std::optional<SetError> Choice(const Json &value, std::span<const char *const> words, size_t &out)
{
    if (!value.is_string())
        return WrongType("one of " + ChoiceList(words));
    const std::string &word = value.get_ref<const std::string &>();
    for (size_t i = 0; i < words.size(); ++i)
        if (word == words[i]) {
            out = i;
            return std::nullopt;
        }
    return BadValue("not one of " + ChoiceList(words));
}

// A key "<name>.<field>" split at its last dot (a field name holds none, a
// device, path or sensor name may).
struct Split {
    std::string_view name;
    std::string_view field;
};
inline std::optional<Split> SplitLast(std::string_view key)
{
    const size_t dot = key.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    return Split {key.substr(0, dot), key.substr(dot + 1)};
}

// An area whose model loads one value type (or the failure the console
// shows) and edits a copy of it.
template <class Values, std::variant<Values, settings::Message> (*kLoad)()> class LoadedArea : public Area {
public:
    std::optional<settings::Message> load() override
    {
        auto read = kLoad();
        if (auto *failed = std::get_if<settings::Message>(&read))
            return *failed;
        loaded_ = std::get<Values>(std::move(read));
        edited_ = loaded_;
        return std::nullopt;
    }

protected:
    Values loaded_;
    Values edited_;
};

} // namespace monctl::values
