#include "fields.h"

#include <limits>

namespace monctl::field {

namespace {

SetError WrongType(const char *expected) { return {SetError::kWrongType, std::string("expected ") + expected}; }

// A whole JSON number within a 32-bit entry.
std::optional<SetError> ReadNumber(const Json &value, int32_t &out)
{
    if (value.is_number_unsigned()) {
        if (value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
            return SetError {SetError::kBadValue, value.dump() + " is more than the entry holds"};
        out = static_cast<int32_t>(value.get<uint64_t>());
        return std::nullopt;
    }
    if (value.is_number_integer()) {
        const int64_t n = value.get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return SetError {SetError::kBadValue, value.dump() + " is more than the entry holds"};
        out = static_cast<int32_t>(n);
        return std::nullopt;
    }
    return WrongType("a whole number");
}

} // namespace

Json Number(const std::optional<int32_t> &value) { return value ? Json(*value) : Json(nullptr); }

std::optional<SetError> SetNumber(const Json &value, int32_t &field) { return ReadNumber(value, field); }

std::optional<SetError> SetNumber(const Json &value, std::optional<int32_t> &field)
{
    if (value.is_null()) {
        field.reset();
        return std::nullopt;
    }
    int32_t n = 0;
    if (auto error = ReadNumber(value, n)) {
        if (error->kind == SetError::kWrongType)
            return WrongType("a whole number or null");
        return error;
    }
    field = n;
    return std::nullopt;
}

std::optional<SetError> SetFlag(const Json &value, bool &field)
{
    if (!value.is_boolean())
        return WrongType("true or false");
    field = value.get<bool>();
    return std::nullopt;
}

std::optional<SetError> SetText(const Json &value, std::string &field)
{
    if (!value.is_string())
        return WrongType("a text");
    field = value.get<std::string>();
    return std::nullopt;
}

std::optional<SetError> SetNumberChoice(const Json &value, int32_t &field, std::span<const int32_t> choices)
{
    int32_t n = 0;
    if (auto error = ReadNumber(value, n))
        return error;
    std::string listed;
    for (int32_t choice : choices) {
        if (choice == n) {
            field = n;
            return std::nullopt;
        }
        listed += (listed.empty() ? "" : ", ") + std::to_string(choice);
    }
    return SetError {SetError::kBadValue, std::to_string(n) + " is not one of " + listed};
}

std::string_view WordOf(std::span<const Word> words, int32_t value)
{
    for (const Word &w : words)
        if (w.value == value)
            return w.word;
    return {};
}

std::optional<SetError> SetWord(const Json &value, int32_t &field, std::span<const Word> words)
{
    std::string listed;
    for (const Word &w : words)
        listed += std::string(listed.empty() ? "" : ", ") + "\"" + std::string(w.word) + "\"";
    if (!value.is_string())
        return WrongType(("one of " + listed).c_str());
    const std::string word = value.get<std::string>();
    for (const Word &w : words) {
        if (w.word == word) {
            field = w.value;
            return std::nullopt;
        }
    }
    return SetError {SetError::kBadValue, "\"" + word + "\" is not one of " + listed};
}

SetError UnknownKey() { return {SetError::kUnknownKey, "no such key"}; }

} // namespace monctl::field
