// What the shutdown and watchdog areas share: the action a timer takes when
// it expires, as the console's two list positions, and the range rule of
// their seconds. The three rules where the two areas differ are listed at the
// top of shutdown.h.
//
// Key names for Changes, in this order in both areas:
//   "monitor"     the check box (the area is on)
//   "timeout"     seconds
//   "interval"    seconds between updates (watchdog only)
//   "at_timeout"  the first list: what is done when the timer expires
//   "then"        the second list: what follows it
#pragma once

#include "agentlib/power.h"
#include "settings/message.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace settings::power {

// Positions in the two lists.
struct ActionRows {
    LONG when = 0;  // at timeout: 0 nothing, 1 an NMI
    LONG after = 0; // then: 0 none, 1 reset, 2 power off, 3 power cycle
    friend bool operator==(const ActionRows &, const ActionRows &) = default;
};

// Shown when the stored code stands for no pair: the second row of the when
// list, the first of the after list.
inline constexpr ActionRows kFallbackRows {1, 0};

// The rows of a loaded action code, through the service's translation; the
// fallback rows when it fails.
ActionRows RowsOfAction(LONG action, int (*translate)(LONG *, LONG *, LONG) = GetTimeoutAct);

// The accepted seconds of one entry, inclusive, and the range message that
// refuses others: its title, its format (filled with the bounds) and the
// buffer it is shown from.
struct Bounds {
    const char *titleId;
    const char *textId;
    long lower;
    long upper;
    size_t bufferSize;
};
// The range message when the value lies outside the bounds.
std::optional<Message> OutOfRange(const Bounds &bounds, long value);

// Hands a refusal to the notifier; true when there was one.
bool Refused(const std::optional<Message> &refusal, const Notifier &notify);

// A write's failure: a fixed English text (the same in every language), not
// a catalogue entry, under the area's title.
Message WriteFailed(const char *titleId, const char *text);

// The service calls a store makes: the agent's, or a test's.
template <class Data> struct Calls {
    int (*setAction)(LONG when, LONG after, LONG *action) = SetTimeoutAct;
    int (*store)(Data *data) = nullptr;
};

// The keys of the fields that differ (see the top of this file); interval
// takes part only when given.
std::vector<std::string> ChangedKeys(bool monitor, bool timeout, std::optional<bool> interval, ActionRows was,
                                     ActionRows now);

} // namespace settings::power
