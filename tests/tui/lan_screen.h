// The LAN panel's screen for its tests: its window, its entries in focus
// order, and its range messages as the panel formats them.
#pragma once

#include "tests/tui/entry_panel_screen.h"

#include <string>

namespace lanscreen {

enum { kInterval, kHwError, kRetry, kAbort };

inline const console::EntryPanel kLan {
    "MAIN_TABNAME_LAN_ID", 5, "TITTLE_LAN_ID", {"CPU_SAMPLE_ID", "LAN_HW_ID", "LAN_RETRY_ID", "LAN_ABORT_ID"}};

// A range message as the panel formats it.
inline std::string rangeText(const char *id, long lower, long upper)
{
    std::string t = console::text(id);
    t.replace(t.find("%d"), 2, std::to_string(lower));
    t.replace(t.find("%d"), 2, std::to_string(upper));
    return t;
}

} // namespace lanscreen
