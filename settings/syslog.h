// Syslog monitor settings: how often the agent's syslog monitor looks for new
// entries. The interval is kept as "CYCLE" in the registry store itself (no
// settings service), and a stored value wakes the monitor through the named
// event "Eventlog_Cycle_Event".
//
// Its key is the table Keys() gives.
#pragma once

#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace settings::syslog {

inline constexpr int32_t kDefaultCycle = 300;
inline constexpr int32_t kMinCycle = 10;
inline constexpr int32_t kMaxCycle = 3600;

struct Values {
    // Loaded: the value as stored (out of range included), the default when
    // it cannot be read. Edited: no value when the entry held no number.
    std::optional<int32_t> interval;

    bool operator==(const Values &) const = default;
};

// Reads "CYCLE" into value: 1 on success; 0 on failure (logged), the value
// then unchanged. A value that is not a 4-byte 32-bit number is a failure.
int GetIntervalValue(int32_t *value);
// Stores "CYCLE" as a 32-bit number: 1 on success, 0 on failure (logged).
int SetIntervalValue(int32_t value);

// The stored interval, or the default when it cannot be read (logged). Never
// fails: the panel always opens.
Values Load();
// What the entry shows for the stored value: the default when it lies
// outside the range.
int32_t ShownCycle(int32_t stored);

// A value that is no number or lies outside the range gets
// "SYSLOG_SETTING_ERR_ID" with the range.
std::optional<Message> Check(const Values &loaded, const Values &edited);
// An interval that differs from the stored one (a stored value out of range
// differs from the default the panel shows in its place).
// The interval.
const keys::Table<Values, Values> &Keys();
inline std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}
// OK: what Check refuses goes to notify. A changed value is stored and the
// monitor woken (when it listens); a failed store gets "STORERR_WRITE_ID" and
// wakes nothing. True when the panel closes.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Values, Values, syslog::Load, syslog::Check, syslog::Store, syslog::Keys> {
    static constexpr std::string_view kName = "syslog";
    // A stored value out of range shows as the default, as on the panel.
    static Values Shown(const Values &loaded) { return {ShownCycle(loaded.interval.value_or(kDefaultCycle))}; }
};

} // namespace settings::syslog
