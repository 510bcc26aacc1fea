// File-system panel: the threshold arithmetic and what the panel decides, as
// plain functions over the file-system records. filesystem.cpp puts them on
// the screen; FilePanel (panels.h) is the entry point.
//
// Every file system's thresholds are held in two forms, usage percent and
// free space in MiB, linked by its size S in units of 100 MiB: a percent p is
// S * (100 - p) MiB free, and s MiB free is (100 * S - s) / S percent.
#pragma once

#include "filesystem_settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

inline constexpr uint64_t kFsSizeUnit = 104857600; // 100 MiB

// The radio buttons; the mode of button i is i + 2.
enum FsRadio : int { kFsNoRadio = -1, kFsNotMonitored = 0, kFsPercent = 1, kFsFreeSpace = 2 };

// The four threshold entries, in slot order: fatal report, warning report,
// fatal reset, warning reset.
using FsEntries = std::array<std::string, 4>;

// S of a file system of blocks * blockSize bytes, rounded down.
uint64_t FsSizeUnits(uint64_t blocks, uint64_t blockSize);

// Direction 0: percent to free space, S * (100 - value). Direction 1: free
// space to percent, (100 * S - value) / S rounded down; 0 when S is 0 (there
// is nothing to divide by). Exact in 64 bits for every S and 32-bit value.
int64_t ConvertThreshold(uint64_t size, int64_t value, int direction);

// What the entries show for a record in either form.
FsEntries FsPercentEntries(const SOV_FS_THRESHOLD &record);
FsEntries FsSpaceEntries(const SOV_FS_THRESHOLD &record);

// Each entry holding a percent from 0 to 100 sets that threshold's percent
// and its free-space form (held to the 32-bit field); other entries leave
// both forms as they were.
void PercentToBytes(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries);
// Each entry holding a free space from 0 to the bound of free-space mode sets
// that threshold's space and its percent form; then the percents are put in
// strict order (fatal report > fatal reset > warning report > warning reset).
// With S = 0 the percents are left as they are.
void BytesToPercent(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries);

// The largest value a threshold may take in a mode: 100 in percent mode;
// in free-space mode 100 * S, held to what the 32-bit field can take.
int64_t FsLimit(int radio, uint64_t size);

// 1 when a value is above the limit, else 2 when one is negative, else 0.
int TestCurrentFSValue(std::span<const int64_t, 4> values, int64_t limit);

// Stores the entries into the record by the selected radio button: its mode,
// and in percent or free-space mode the thresholds, an entry that holds no
// number standing for the record's own value. With no button selected the
// record is left as it is.
void KeepFSValue(SOV_FS_THRESHOLD &record, uint64_t size, int radio, const FsEntries &entries);

// True when every record of the list has a mode from 2 to 4.
bool FsModesValid(const SOV_FS_THRESHOLD *head);

// The record at an index of a list, or null past its end.
SOV_FS_THRESHOLD *FsRecordAt(SOV_FS_THRESHOLD *head, size_t index);

// The panel's state while it is open.
struct FsPanelState {
    SOV_FS_THRESHOLD *FSdata = nullptr;    // the working list
    SOV_FS_THRESHOLD *PreFSdata = nullptr; // the list as read, for the changed test
    std::vector<uint64_t> FSsize;          // S of each working record
    size_t keep = 0;                       // the record the entries show
    LONG last_radio = 0;                   // the mode the entries showed before the latest radio change
    LONG FScycle = 0;
    LONG PreFScycle = 0;
    bool none = false; // no usable file-system data on screen
};

// What the radio buttons and entries show after a radio change or a list
// move.
struct FsView {
    int radio = kFsNoRadio;
    bool enabled = false;
    std::optional<FsEntries> entries; // new texts, when they change
};

// A radio button was pressed: radio is the selected one, entries what the
// threshold entries hold, current the list's row. Nothing in the "none"
// state.
std::optional<FsView> Func1(FsPanelState &state, size_t current, int radio, const FsEntries &entries);
// The list moved to row current: the record being left keeps what the
// screen shows; the view is the new record's. Nothing in the "none" state.
std::optional<FsView> Func2(FsPanelState &state, size_t current, int radio, const FsEntries &entries);

// 1 when any record or the interval differs from the list as read (lists of
// different lengths count as changed), else 0. A changed record that is not
// monitored gets its stored thresholds back.
int Test_Changed(FsPanelState &state);

// The screen as OK finds it.
struct FsOkInput {
    std::string interval;
    size_t current = 0;
    int radio = kFsNoRadio;
    FsEntries entries;
};

// OK: checks, keeps the shown record, and when anything changed validates
// and stores through the settings service. notify gets the text ID of each
// message ("FILEERR_INTERVAL_ID" is a range format; "FUNC_CALL_ERR" stands
// for the failed check). True when the panel closes.
bool FsOkPass(FsPanelState &state, const FsOkInput &in, const std::function<void(const char *textId)> &notify);
