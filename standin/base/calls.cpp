#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <charconv>

namespace standin {

namespace {

// The result of a fault line's ":<result>": decimal with an optional '-', or
// hexadecimal after "0x".
std::optional<long> parseResult(std::string_view text)
{
    if (text.size() > 2 && text.substr(0, 2) == "0x") {
        long value = 0;
        const char *end = text.data() + text.size();
        auto [at, ec] = std::from_chars(text.data() + 2, end, value, 16);
        return ec == std::errc() && at == end ? std::optional<long>(value) : std::nullopt;
    }
    return parseNumber<long>(text);
}

std::optional<long> watch(std::string_view operation, std::string_view arguments)
{
    auto text = readFile(treePath("standin/faults"), kFaultsCap);
    if (!text)
        return std::nullopt;
    const std::string call = std::string(operation) + "(" + std::string(arguments) + ")";
    // This call, or any call of the operation.
    const std::string chosen[] = {call + ":", std::string(operation) + "(*):"};
    std::optional<long> result;
    bool logged = false;
    for (const Line &line : splitLines(*text)) {
        const std::string_view entry = trim(line.text);
        if (entry == "standin:log-calls")
            logged = true;
        for (const std::string &prefix : chosen)
            if (!result && entry.size() > prefix.size() && entry.substr(0, prefix.size()) == prefix)
                result = parseResult(entry.substr(prefix.size()));
    }
    if (logged)
        logLine("calls", 0, __LINE__, call);
    return result;
}

} // namespace

std::optional<long> watchCall(std::string_view operation, std::string_view arguments) noexcept
{
    try {
        return watch(operation, arguments);
    } catch (...) {
        return std::nullopt; // out of memory: the call goes on unwatched
    }
}

} // namespace standin
