// The JSON form of the values of the general, cpu, syslog, lan, raid and
// maintenance areas, beside what every adapter shares (areas/values.h): an
// entry's number (null when it holds none), a text, a number chosen from a
// list, and values made only of numbers under their keys.
#pragma once

#include "sovmonctl/area.h"
#include "sovmonctl/areas/values.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace monctl::field {

// An entry's number, or null when it holds none.
inline Json Number(const std::optional<int32_t> &value) { return value ? Json(*value) : Json(nullptr); }

inline std::optional<SetError> SetText(const Json &value, std::string &field)
{
    if (!value.is_string())
        return values::WrongType("a text");
    field = value.get<std::string>();
    return std::nullopt;
}

// A number that must be one of the choices (the console offers a list).
inline std::optional<SetError> SetNumberChoice(const Json &value, int32_t &field, std::span<const int32_t> choices)
{
    int32_t n = 0;
    if (auto error = values::Integer(value, n))
        return error;
    std::string listed;
    for (int32_t choice : choices) {
        if (choice == n) {
            field = n;
            return std::nullopt;
        }
        listed += (listed.empty() ? "" : ", ") + std::to_string(choice);
    }
    return values::BadValue(std::to_string(n) + " is not one of " + listed);
}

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
            return values::OptionalInteger(value, v.*k.member);
    return values::UnknownKey();
}

// Traits' ToJson and Set for values made only of numbers under their keys.
template <class Values, const auto &Keys> struct NumberFields {
    template <class Loaded> static Json ToJson(const Loaded &, const Values &v) { return Numbers(v, Keys); }
    template <class Loaded>
    static std::optional<SetError> Set(const Loaded &, Values &v, std::string_view key, const Json &value)
    {
        return SetNumbers(v, Keys, key, value);
    }
};

} // namespace monctl::field
