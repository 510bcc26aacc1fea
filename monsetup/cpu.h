// CPU load panel: the screen over the CPU settings model (settings/cpu.h):
// what the entries hold, the keep table's row switch, and the OK pass as the
// screen hands it to the model. CpuPanel (panels.h) is the entry point.
#pragma once

// The model has the same file name as this screen module.
#include "agentlib/cpu_settings.h"
#include "settings/cpu.h"
#include "settings/message.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// What the four threshold entries hold.
struct CpuEntryTexts {
    std::string fatalReport;
    std::string warningReport;
    std::string fatalReset;
    std::string warningReset;
};

// The entries of a kept row.
CpuEntryTexts CpuEntriesOf(const SOV_CPU_THRESHOLD &row);

// Row switch: keeps what the screen shows for the row being left. Ticked:
// its thresholds become the entries' values, and an entry that holds no
// number (kit::parseNumber) keeps the value it had. Clear: the entries are disabled and not taken. The enable
// flag follows the box either way.
void CpuKeepShownRow(SOV_CPU_THRESHOLD &kept, bool ticked, const CpuEntryTexts &entries);

// The screen and the keep table as OK finds them.
struct CpuPassInput {
    int32_t sampling = 0;                    // the selected choice's value
    int32_t period = 0;                      // the selected period in seconds
    int32_t shownRow = 0;                    // the row the entries show
    bool ticked = false;                     // the enable check box
    CpuEntryTexts entries;                   // the shown row's entries
    std::span<const SOV_CPU_THRESHOLD> keep; // kept rows 0..totalCpuCount
    int32_t totalCpuCount = 0;
};

// The values the screen holds at OK: the kept rows, the shown row from the
// screen (ticked: its entries as read, an entry that holds no number
// without a value; clear: its kept thresholds, not monitored).
settings::cpu::Values CpuPassValues(const CpuPassInput &in);

// OK: the model's store over the screen's values (settings::cpu::Store);
// notify gets each message to show. True when the panel closes.
bool CpuWritePass(const CpuPassInput &in, const settings::Notifier &notify);
