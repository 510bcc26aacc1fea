// The watchdog area: whether the agent's watchdog timer is on, its timeout
// and update interval, and the pair of actions taken when it expires. Its
// keys are the table Keys() gives (power_actions.h's PowerKeys). Where it
// differs from the shutdown area: the top of shutdown.h.
#pragma once

#include "agentlib/power.h"
#include "settings/message.h"
#include "settings/model.h"
#include "settings/power_actions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

// 1 when any of Enable, Interval, Timeout and Action differ, else 0. The
// service word is not compared.
int CmpWDTChanged(WDTDATA saved, WDTDATA current);

namespace settings::watchdog {

// Accepted values, seconds, inclusive; each range message is shown from a
// 160-byte buffer.
inline constexpr power::Bounds kTimeout {"TITTLE_WDT_ID", "WDTERR_TRANGE_ID", 90, 600, 160};
inline constexpr power::Bounds kInterval {"TITTLE_WDT_ID", "WDTERR_IRANGE_ID", 30, 60, 160};

// What the panel edits.
struct Values {
    bool monitor = false; // Enable
    long timeout = 0;     // seconds
    long interval = 0;    // seconds
    power::ActionRows rows;
    bool operator==(const Values &) const = default;
};

// The setting as loaded.
struct Loaded {
    bool loaded = false; // GetAllofWDT succeeded
    WDTDATA record {};   // Enable 0 when not loaded
    WDTDATA saved {};    // the five words as GetAllofWDT left them
    // Shown at opening: the record's, or off, 0, 0 and the first rows after
    // a failed read.
    Values values;
};

// Reads the setting and takes the saved copy; a failure is logged (module
// "wdt_ipmi"); the panel still opens, with nothing to change.
Loaded Load();

// Monitored: the timeout, then the interval, must be within range.
std::optional<Message> Check(const Loaded &loaded, const Values &edited);

// What Store writes differently: not monitored, the timeout and the
// interval stay as loaded (the action follows the lists either way).
// The keys, in the panel's order (power_actions.h's PowerKeys).
const keys::Table<Loaded, Values> &Keys();
inline std::vector<std::string> Changes(const Loaded &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}

// Monitored: the check, then Enable 1 with both values. Not monitored:
// Enable 0 with both as loaded. After a failed read nothing is stored. The
// action always comes from the lists (SetTimeoutAct), and the record is
// written (SetAllofWDT) only when CmpWDTChanged sees it differ from the saved
// copy. A failed write gives "Can't set WDT's settings !" and false.
bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Loaded, Values, watchdog::Load, watchdog::Check, watchdog::Store, watchdog::Keys> {
    static constexpr std::string_view kName = "watchdog";
};

} // namespace settings::watchdog
