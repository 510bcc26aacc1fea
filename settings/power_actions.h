// What the shutdown and watchdog areas share: the action a timer takes when
// it expires, as the console's two list positions, and the range rule of
// their seconds. The three rules where the two areas differ are listed at the
// top of shutdown.h. Both areas' keys are PowerKeys below.
#pragma once

#include "agentlib/power.h"
#include "settings/keys.h"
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

// The rows of a loaded action code, through the service's translation
// (GetTimeoutAct); the fallback rows when it fails.
ActionRows RowsOfAction(LONG action);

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

// The list rows' words, in row order, and their labels.
inline constexpr const char *kWhenWords[] = {"none", "nmi"};
inline constexpr const char *kWhenLabels[] = {"SHUTDOWN_WACTION1_ID", "SHUTDOWN_WACTION2_ID"};
inline constexpr const char *kAfterWords[] = {"none", "reset", "power_off", "power_cycle"};
inline constexpr const char *kAfterLabels[] = {"SHUTDOWN_AACTION1_ID", "SHUTDOWN_AACTION2_ID", "SHUTDOWN_AACTION3_ID",
                                               "SHUTDOWN_AACTION4_ID"};

// The keys of a power area: "monitor", "timeout", "interval" (where the area
// has one), "at_timeout", "then". When the setting could not be read the
// panel opens with its box disabled, its entries disabled and each list
// holding its first row: then monitor takes only false, the entries only
// the values they hold, and each list only "none". A value out of range is
// refused by Check with the panel's range message. Not monitored, the
// entries are stored as loaded; the lists too unless the area writes the
// pair they show either way (rowsWhenOff).
template <class Loaded, class Values, bool kInterval, bool kRowsWhenOff, const char *kArea> struct PowerKeys {
    using Key = keys::Key<Loaded, Values>;

    static keys::Refusal Unread() { return keys::BadValue("the setting could not be read"); }

    static keys::Value GetMonitor(const Loaded &, const Values &v, size_t) { return v.monitor; }
    static std::optional<keys::Refusal> SetMonitor(const keys::Info &, const Loaded &l, Values &v, size_t,
                                                   const keys::Value &value)
    {
        bool marked = false;
        if (auto refusal = keys::Boolean(value, marked))
            return refusal;
        if (marked && !l.loaded)
            return Unread();
        v.monitor = marked;
        return std::nullopt;
    }

    template <long Values::*Entry> static keys::Value GetEntry(const Loaded &, const Values &v, size_t)
    {
        return static_cast<int64_t>(v.*Entry);
    }
    template <long Values::*Entry> static std::optional<keys::Refusal>
    SetEntry(const keys::Info &, const Loaded &l, Values &v, size_t, const keys::Value &value)
    {
        int32_t n = 0;
        if (auto refusal = keys::Integer(value, n))
            return refusal;
        if (n != v.*Entry && !l.loaded)
            return Unread();
        v.*Entry = n;
        return std::nullopt;
    }
    // Not monitored, the entries are stored as loaded.
    static bool EntryWritten(const Loaded &, const Values &v, size_t) { return v.monitor; }
    static keys::Reason OnlyWhenOn(const Loaded &, const Values &v, size_t)
    {
        if (v.monitor)
            return {};
        return {N_("stored only while the monitor is on: set %s monitor=true too"), kArea};
    }

    template <LONG ActionRows::*Row, size_t N> static keys::Value Word(const Values &v, const char *const (&words)[N])
    {
        const LONG row = v.rows.*Row;
        return row >= 0 && static_cast<size_t>(row) < N ? keys::Value(std::string(words[row])) : keys::Value();
    }
    static keys::Value GetWhen(const Loaded &, const Values &v, size_t)
    {
        return Word<&ActionRows::when>(v, kWhenWords);
    }
    static keys::Value GetAfter(const Loaded &, const Values &v, size_t)
    {
        return Word<&ActionRows::after>(v, kAfterWords);
    }
    template <LONG ActionRows::*Row> static std::optional<keys::Refusal>
    SetRow(const keys::Info &info, const Loaded &l, Values &v, size_t, const keys::Value &value)
    {
        size_t row = 0;
        if (auto refusal = keys::Choice(value, info.words, row))
            return refusal;
        if (row != 0 && !l.loaded)
            return Unread();
        v.rows.*Row = static_cast<LONG>(row);
        return std::nullopt;
    }
    static bool RowWritten(const Loaded &, const Values &v, size_t) { return kRowsWhenOff || v.monitor; }
    static keys::Reason RowUnstored(const Loaded &l, const Values &v, size_t i)
    {
        return kRowsWhenOff ? keys::Reason() : OnlyWhenOn(l, v, i);
    }

    static constexpr size_t kCount = kInterval ? 5 : 4;
    static std::array<Key, kCount> Make(const char *monitorLabel, const Bounds &timeout, const Bounds *interval,
                                        const char *intervalLabel)
    {
        std::array<Key, kCount> out {};
        size_t at = 0;
        out[at++] = {{.name = "monitor", .kind = keys::Kind::kBoolean, .label = monitorLabel}, GetMonitor, SetMonitor};
        out[at++] = {{.name = "timeout",
                      .kind = keys::Kind::kInteger,
                      .label = "SHUTDOWN_TIMEOUT_ID",
                      .min = timeout.lower,
                      .max = timeout.upper},
                     GetEntry<&Values::timeout>,
                     SetEntry<&Values::timeout>,
                     nullptr,
                     EntryWritten,
                     OnlyWhenOn};
        if constexpr (kInterval)
            out[at++] = {{.name = "interval",
                          .kind = keys::Kind::kInteger,
                          .label = intervalLabel,
                          .min = interval->lower,
                          .max = interval->upper},
                         GetEntry<&Values::interval>,
                         SetEntry<&Values::interval>,
                         nullptr,
                         EntryWritten,
                         OnlyWhenOn};
        out[at++] = {{.name = "at_timeout",
                      .kind = keys::Kind::kChoice,
                      .label = "SHUTDOWN_WHEN_ID",
                      .words = kWhenWords,
                      .wordLabels = kWhenLabels},
                     GetWhen,
                     SetRow<&ActionRows::when>,
                     nullptr,
                     RowWritten,
                     RowUnstored};
        out[at++] = {{.name = "then",
                      .kind = keys::Kind::kChoice,
                      .label = "SHUTDOWN_AFTER_ID",
                      .words = kAfterWords,
                      .wordLabels = kAfterLabels},
                     GetAfter,
                     SetRow<&ActionRows::after>,
                     nullptr,
                     RowWritten,
                     RowUnstored};
        return out;
    }
};

} // namespace settings::power
