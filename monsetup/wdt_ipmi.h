// Watchdog timer panel: the screen over the watchdog area's model
// (settings/watchdog.h); WDTPanel (panels.h) is the entry point.
#pragma once

#include "monsetup/timeout_action.h"
#include "settings/watchdog.h"

#include <string>

// What the timeout and interval entries show at opening.
std::string WdtTimeoutText(const settings::watchdog::Loaded &loaded);
std::string WdtIntervalText(const settings::watchdog::Loaded &loaded);

// The panel as OK finds it.
struct WdtForm {
    bool marked = false;
    std::string timeout;
    std::string interval;
    power::ActionRows rows;
};

// What the form holds, read as the model's values (an entry with no number
// reads as 0).
settings::watchdog::Values WdtValues(const WdtForm &form);
