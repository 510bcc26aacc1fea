// What a settings rule answers when it refuses a value or a service call
// fails, and the one way a catalogue format is filled. No screen here: a front
// end looks the IDs up in its catalogue and shows or prints the result.
#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace settings {

// Title of a message box whose title is not a catalogue text.
inline constexpr const char *kErrorTitle = "Error";

// One message: a catalogue format by its text ID, what fills it, and the title
// the console puts above it.
struct Message {
    // Catalogue ID of the title; empty: the fixed title "Error".
    std::string titleId;
    // Catalogue ID of the format; when empty, fixedText is shown as it stands
    // (a few service failures have fixed English texts, not catalogue ones).
    std::string textId;
    // Filled into the format's integer conversions, in order.
    std::vector<long> numbers;
    // Fills the format's first "%s" (the failed call's name, a file's name).
    std::optional<std::string> name;
    // Size of the buffer the text is shown from (with its NUL); 0: no limit.
    size_t bufferSize = 0;
    // The text when it does not come from the catalogue.
    std::string fixedText;

    bool operator==(const Message &) const = default;
};

// A message with a catalogue title and text.
Message Titled(std::string titleId, std::string textId);
// A message titled "Error".
Message ErrorText(std::string textId);
// A range message: the format's two integer conversions take the bounds.
Message Range(std::string titleId, std::string textId, long lower, long upper, size_t bufferSize = 0);
// "FUNC_CALL_ERR" titled "Error", its "%s" filled with the call's name.
Message FailedCall(std::string callName, size_t bufferSize = 0);

// Where a rule hands each message it would show, in order.
using Notifier = std::function<void(const Message &)>;

// A catalogue format filled, never through printf (a catalogue is a file, so
// its texts are never formats):
//   "%d", "%i", "%u" and their "l" forms take the next number while numbers
//   remain; the first "%s" takes the name when one is given; "%%" is a
//   percent sign; any other conversion, and one with nothing left to fill
//   it, is shown as it stands.
// With bufferSize > 0 the result is cut to what such a buffer holds with its
// NUL (bufferSize - 1 bytes at most), before a UTF-8 character that would not
// fit whole.
std::string FillFormat(std::string_view format, std::span<const long> numbers,
                       std::optional<std::string_view> name = std::nullopt, size_t bufferSize = 0);

// The message's text, its format looked up through text(id).
std::string MessageText(const Message &message, const std::function<std::string(std::string_view id)> &text);

// The text cut to what a buffer of size bytes holds with its NUL, never inside
// a UTF-8 character.
std::string CutAtCharacter(std::string text, size_t size);

// A store's first step: the check's refusal, if any, goes to notify. True when
// there was one (nothing may be written then).
bool Refused(const std::optional<Message> &refusal, const Notifier &notify);

// Changes()'s answer: the keys of the fields that differ, in the order given.
std::vector<std::string> ChangedKeys(std::initializer_list<std::pair<const char *, bool>> fields);

} // namespace settings
