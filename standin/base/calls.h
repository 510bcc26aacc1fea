// Calls a test watches (see standin/README.md, "Making a service fail"):
// with "standin:log-calls" in standin/faults each watched operation logs its
// call, arguments and all, so a test sees which operations a program called,
// in what order and with what; and a line "<operation>(<arguments>):<result>"
// there makes exactly that call answer the result at once (arguments ending
// in "..." stand for all that start so: "(...)" every call of the
// operation). Not part of the agent's interface.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// Called first thing by a watched operation, with what writes its arguments
// as the call log does: parameters apart by ", ", the fields of a record
// apart by blanks (for example "2, 1 90 80 70 60"); they are written only
// when the fault list has a line for watched calls (a list of 100,000 file
// systems costs nothing otherwise). Logs "<operation>(<arguments>)" with
// source "calls" when the calls are logged, and returns the result the fault
// list chooses for this very call, if any (decimal, or hexadecimal after
// "0x").
std::optional<long> watchCall(std::string_view operation, const std::function<std::string()> &arguments) noexcept;

// The number a fault line "<name>=<number>" gives (for example
// "ReadThresholdFromFile:count=1025", a count the caller's tables cannot
// hold), if standin/faults has one.
std::optional<long> faultNumber(std::string_view name) noexcept;

// The blank-separated fields of a record, as watchCall's arguments write them.
template <class... Numbers> std::string fields(Numbers... numbers)
{
    std::string out;
    ((out += (out.empty() ? "" : " ") + std::to_string(numbers)), ...);
    return out;
}

} // namespace standin
