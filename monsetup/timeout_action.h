// What the shutdown and watchdog timer panels share: the two action lists
// (when the timer expires, and after it), the rows shown for a stored action
// that stands for no pair, the range texts and the shown seconds.
//
// The two panels differ in three rules, each kept in its own module:
//  1. the action an unmarked box stores: the shutdown panel keeps the loaded
//     code, the watchdog panel takes the pair the lists show;
//  2. an unchanged setting: the shutdown panel writes on every OK that passes
//     the checks, the watchdog panel only when CmpWDTChanged sees a change;
//  3. the entries: the shutdown panel has one (timeout 300..6000), the
//     watchdog panel two (timeout 90..600, judged before interval 30..60).
#pragma once

#include "power.h"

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

// Positions in the two lists.
struct ActionRows {
    LONG when = 0;
    LONG after = 0;
    friend bool operator==(const ActionRows &, const ActionRows &) = default;
};

// Shown when the stored code stands for no pair: the second row of the when
// list, the first of the after list.
inline constexpr ActionRows kFallbackRows {1, 0};

// The rows of a loaded action code, through the service's translation; the
// fallback rows when it fails.
ActionRows RowsOfAction(LONG action, int (*translate)(LONG *, LONG *, LONG) = GetTimeoutAct);

// A range message: the format filled with the bounds (lower first), cut to
// what a buffer of size bytes holds with its NUL.
std::string RangeText(std::string_view format, long lower, long upper, size_t size);

// The text an entry shows for a field of seconds ("%lu" of the 32-bit value).
std::string ShownSeconds(DWORD value);

// The text an entry shows when nothing was loaded.
inline constexpr const char *kNotLoadedEntry = "0";

// What a press of OK leads to.
enum class OkAnswer {
    Close,         // written, or nothing to write: the panel closes
    TimeoutRange,  // the timeout's range message; the panel stays
    IntervalRange, // the interval's range message; the panel stays
    WriteFailed,   // the panel's fixed failure text; the panel stays
};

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

// Shows a message with the title's catalogue text and the button " ok ".
void ShowMessage(const char *titleId, const std::string &message);

} // namespace power
