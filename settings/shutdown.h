// The shutdown area: whether the agent watches for a hung shutdown, the
// timeout, and the pair of actions taken when it expires. Its keys are the
// table Keys() gives (power_actions.h's PowerKeys).
//
// The shutdown and watchdog areas differ in three rules:
//  1. the action an unmarked box stores: shutdown keeps the loaded code, the
//     watchdog takes the pair the lists show;
//  2. an unchanged setting: shutdown writes on every store that passes the
//     check, the watchdog only when CmpWDTChanged sees a change;
//  3. the entries: shutdown has one (timeout 300..6000), the watchdog two
//     (timeout 90..600, judged before interval 30..60).
// Every store starts again from the setting as loaded, so a store after a
// refused or failed one carries nothing of it.
#pragma once

#include "agentlib/power.h"
#include "settings/message.h"
#include "settings/model.h"
#include "settings/power_actions.h"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::shutdown {

// Accepted timeout, seconds, inclusive; the range message is shown from an
// 80-byte buffer.
inline constexpr power::Bounds kTimeout {"TITTLE_SHUTDOWN_ID", "SDERR_RANGE_ID", 300, 6000, 80};

// What the panel edits.
struct Values {
    bool monitor = false; // Enable
    long timeout = 0;     // seconds
    power::ActionRows rows;
    bool operator==(const Values &) const = default;
};

// The setting as loaded.
struct Loaded {
    bool loaded = false; // GetAllofShutDown succeeded
    SHUTDOWNDATA record {};
    // Shown at opening: the record's, or off, 0 and the first rows after a
    // failed read.
    Values values;
};

// Reads the setting. A failure is logged (module "shutdown_ipmi") and gives
// Enable 0; the panel still opens, with nothing to change.
Loaded Load();

// Monitored: the timeout must be within range.
std::optional<Message> Check(const Loaded &loaded, const Values &edited);

// What Store writes differently: not monitored, the timeout and the action
// stay as loaded, so only "monitor" can change.
// The keys, in the panel's order (power_actions.h's PowerKeys).
const keys::Table<Loaded, Values> &Keys();
inline std::vector<std::string> Changes(const Loaded &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}

// Monitored: the check, then Enable 1, the timeout and the lists' action
// (SetTimeoutAct) are stored. Not monitored: nothing is stored after a
// failed read; otherwise Enable 0 with the timeout and action as loaded.
// Every store that gets that far writes (SetAllofShutDown), changed or not.
// A failed write gives "Can't set shutdown's settings !" and false.
bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Loaded, Values, shutdown::Load, shutdown::Check, shutdown::Store, shutdown::Keys> {
    static constexpr std::string_view kName = "shutdown";
};

} // namespace settings::shutdown
