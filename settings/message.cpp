#include "settings/message.h"

#include <utility>

namespace settings {

Message Titled(std::string titleId, std::string textId)
{
    Message m;
    m.titleId = std::move(titleId);
    m.textId = std::move(textId);
    return m;
}

Message ErrorText(std::string textId) { return Titled("", std::move(textId)); }

Message Range(std::string titleId, std::string textId, long lower, long upper, size_t bufferSize)
{
    Message m = Titled(std::move(titleId), std::move(textId));
    m.numbers = {lower, upper};
    m.bufferSize = bufferSize;
    return m;
}

Message FailedCall(std::string callName, size_t bufferSize)
{
    Message m = ErrorText("FUNC_CALL_ERR");
    m.name = std::move(callName);
    m.bufferSize = bufferSize;
    return m;
}

std::string CutAtCharacter(std::string text, size_t size)
{
    // One byte is kept for the NUL; the test for 0 stops the unsigned subtraction from wrapping to
    // a huge size.
    const size_t room = size > 0 ? size - 1 : 0;
    if (text.size() <= room)
        return text;
    // The byte at end is the first one dropped. For "aé" (61 C3 A9) and size 3, room is 2 and byte
    // 2 is a continuation, so end steps back to 1 and "a" remains.
    size_t end = room;
    // Step back over continuation bytes (10xxxxxx) to a character's start.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    text.resize(end);
    return text;
}

std::string FillFormat(std::string_view format, std::span<const long> numbers, std::optional<std::string_view> name,
                       size_t bufferSize)
{
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%') {
            out += format[i];
            continue;
        }
        std::string_view rest = format.substr(i + 1);
        if (rest.starts_with('%')) {
            out += '%';
            ++i;
            continue;
        }
        if (rest.starts_with('s') && name) {
            out += *name;
            // The name is used up here, so a second "%s" falls through and is copied as it stands.
            name.reset();
            ++i;
            continue;
        }
        const size_t length = rest.starts_with('l') ? 1 : 0;
        const char conversion = length < rest.size() ? rest[length] : '\0';
        if ((conversion == 'd' || conversion == 'i' || conversion == 'u') && next < numbers.size()) {
            out += std::to_string(numbers[next++]);
            // Skips the optional "l" and the letter; the loop's own step passes the percent sign.
            // With the numbers 1 and 60, "%ld-%d" gives "1-60".
            i += length + 1;
            continue;
        }
        // Only the percent sign is written; the characters after it are copied by the next turns,
        // so "%x" comes out whole.
        out += '%';
    }
    return bufferSize > 0 ? CutAtCharacter(std::move(out), bufferSize) : out;
}

std::string MessageText(const Message &message, const std::function<std::string(std::string_view id)> &text)
{
    if (message.textId.empty())
        return message.bufferSize > 0 ? CutAtCharacter(message.fixedText, message.bufferSize) : message.fixedText;
    std::optional<std::string_view> name;
    if (message.name)
        name = *message.name;
    return FillFormat(text(message.textId), message.numbers, name, message.bufferSize);
}

bool Refused(const std::optional<Message> &refusal, const Notifier &notify)
{
    if (refusal)
        notify(*refusal);
    return refusal.has_value();
}

std::vector<std::string> ChangedKeys(std::initializer_list<std::pair<const char *, bool>> fields)
{
    std::vector<std::string> keys;
    for (const auto &[key, differs] : fields)
        if (differs)
            keys.emplace_back(key);
    return keys;
}

} // namespace settings
