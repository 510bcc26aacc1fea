#include "standin/base/calls.h"
#include "standin/base/fault_names.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <algorithm>
#include <charconv>
#include <vector>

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

// The result a fault line "<operation>(<arguments>):<result>" chooses for
// this call; arguments ending in "..." stand for every call whose arguments
// start with what comes before.
std::optional<long> chosenResult(std::string_view entry, std::string_view operation, std::string_view arguments)
{
    const size_t open = operation.size();
    if (entry.size() <= open || entry.substr(0, open) != operation || entry[open] != '(')
        return std::nullopt;
    const size_t close = entry.rfind("):");
    if (close == std::string_view::npos || close < open)
        return std::nullopt;
    std::string_view given = entry.substr(open + 1, close - open - 1);
    const bool prefix = given.size() >= 3 && given.substr(given.size() - 3) == "...";
    if (prefix ? arguments.substr(0, given.size() - 3) != given.substr(0, given.size() - 3) : arguments != given)
        return std::nullopt;
    return parseResult(entry.substr(close + 2));
}

std::optional<long> watch(std::string_view operation, const std::function<std::string()> &writeArguments)
{
    checkAskedFor(operation, std::find(std::begin(kWatchedOperations), std::end(kWatchedOperations), operation) !=
                                 std::end(kWatchedOperations));
    auto text = readFaultList();
    if (!text)
        return std::nullopt;
    const std::string opening = std::string(operation) + "(";
    std::vector<std::string_view> chosen; // this operation's lines
    bool logged = false;
    for (const FaultLine &line : faultLines(*text)) {
        if (line.name == "standin:log-calls")
            logged = true;
        else if (line.name.substr(0, opening.size()) == opening)
            chosen.push_back(line.name);
    }
    if (!logged && chosen.empty())
        return std::nullopt;
    const std::string arguments = writeArguments();
    if (logged)
        logLine("calls", 0, __LINE__, opening + arguments + ")");
    for (std::string_view entry : chosen)
        if (auto result = chosenResult(entry, operation, arguments))
            return result;
    return std::nullopt;
}

} // namespace

std::optional<long> faultNumber(std::string_view name) noexcept
{
    try {
        checkAskedFor(name,
                      std::find(std::begin(kNumberFaults), std::end(kNumberFaults), name) != std::end(kNumberFaults));
        auto text = readFaultList();
        if (!text)
            return std::nullopt;
        const std::string prefix = std::string(name) + "=";
        for (const FaultLine &line : faultLines(*text))
            if (line.name.size() > prefix.size() && line.name.substr(0, prefix.size()) == prefix)
                return parseResult(line.name.substr(prefix.size()));
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<long> watchCall(std::string_view operation, const std::function<std::string()> &arguments) noexcept
{
    try {
        return watch(operation, arguments);
    } catch (...) {
        return std::nullopt; // out of memory: the call goes on unwatched
    }
}

} // namespace standin
