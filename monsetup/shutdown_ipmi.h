// Shutdown panel: the screen over the shutdown area's model
// (settings/shutdown.h); ShutdownPanel (panels.h) is the entry point.
#pragma once

#include "monsetup/timeout_action.h"
#include "settings/shutdown.h"

#include <string>

// What the timeout entry shows at opening.
std::string ShutdownTimeoutText(const settings::shutdown::Loaded &loaded);

// The panel as OK finds it.
struct ShutdownForm {
    bool marked = false;    // the check box
    std::string timeout;    // the timeout entry
    power::ActionRows rows; // the two lists
};

// What the form holds, read as the model's values (an entry with no number
// reads as 0).
settings::shutdown::Values ShutdownValues(const ShutdownForm &form);
