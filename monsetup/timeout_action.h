// The screen side the shutdown and watchdog panels share: the two action
// lists (when the timer expires, and after it), the window's layout, and how
// seconds are shown in and read from the entries. Their rules are the
// models' (settings/shutdown.h, settings/watchdog.h, and what the two share,
// settings/power_actions.h).
#pragma once

#include "agentlib/power.h"
#include "settings/power_actions.h"

#include <array>
#include <cstddef>
#include <newt.h>
#include <span>
#include <string>
#include <string_view>

namespace power {

// List rows by position; a row's key is its position.
inline constexpr std::array<const char *, 2> kWhenRows {"SHUTDOWN_WACTION1_ID", "SHUTDOWN_WACTION2_ID"};
inline constexpr std::array<const char *, 4> kAfterRows {"SHUTDOWN_AACTION1_ID", "SHUTDOWN_AACTION2_ID",
                                                         "SHUTDOWN_AACTION3_ID", "SHUTDOWN_AACTION4_ID"};
inline constexpr int kListWidth = 22;

using settings::power::ActionRows;

// The text an entry shows for a field of seconds ("%lu" of the 32-bit value).
std::string ShownSeconds(DWORD value);

// The seconds an entry holds; an entry that holds no number (kit::parseNumber)
// reads as 0, which every range refuses.
long EnteredSeconds(std::string_view text);

// ---- Screen ----------------------------------------------------------------

// The two lists, one row high, scrolling, kListWidth wide. Loaded: every row,
// at the rows given. Not loaded: each holds only its first row.
struct ActionLists {
    newtComponent when = nullptr;
    newtComponent after = nullptr;
};
ActionLists MakeActionLists(bool loaded, ActionRows rows);
ActionRows CurrentRows(const ActionLists &lists);

// The window's grid, the same in both panels: the check box; below it one
// row per label and its entry or list; then OK and Cancel.
struct SettingRow {
    newtComponent label;
    newtComponent field;
};
newtGrid LayOutWindow(newtComponent box, std::span<const SettingRow> rows, newtComponent ok, newtComponent cancel);

} // namespace power
