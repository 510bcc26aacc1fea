// File-system panel: the screen over the file-system settings model
// (settings/filesystems.h, which holds the arithmetic and the rules): what
// the entries show as the radio buttons and the list move, and the OK pass
// as the screen hands it to the model. FilePanel (panels.h) is the entry
// point.
#pragma once

#include "agentlib/filesystem_settings.h"
#include "settings/filesystems.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

using settings::filesystems::kFsFreeSpace;
using settings::filesystems::kFsNoRadio;
using settings::filesystems::kFsNotMonitored;
using settings::filesystems::kFsPercent;

// The four threshold entries, in slot order: fatal report, warning report,
// fatal reset, warning reset.
using FsEntries = std::array<std::string, 4>;

// What the entries show for a record in either form.
FsEntries FsPercentEntries(const SOV_FS_THRESHOLD &record);
FsEntries FsSpaceEntries(const SOV_FS_THRESHOLD &record);

// The model's conversions and keep (settings/filesystems.h) over what the
// entries hold.
void PercentToBytes(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries);
void BytesToPercent(SOV_FS_THRESHOLD &record, uint64_t size, const FsEntries &entries);
void KeepFSValue(SOV_FS_THRESHOLD &record, uint64_t size, int radio, const FsEntries &entries);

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

// settings::filesystems::Test_Changed over the panel's lists.
int Test_Changed(FsPanelState &state);

// The screen as OK finds it.
struct FsOkInput {
    std::string interval;
    size_t current = 0;
    int radio = kFsNoRadio;
    FsEntries entries;
};

// OK: the "none" state and the interval are answered first, then the shown
// record's entries (settings::filesystems::CheckTyped); the record keeps
// them and the model stores the lists (settings::filesystems::Store). notify
// gets each message to show. True when the panel closes.
bool FsOkPass(FsPanelState &state, const FsOkInput &in, const settings::Notifier &notify);
