// CPU load panel: what the panel decides, in plain functions over the CPU
// settings records. cpu.cpp puts them on the screen; CpuPanel (panels.h) is
// the entry point.
#pragma once

#include "cpu_settings.h"

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

// Sampling choices, and averaging periods in seconds, in list order.
inline constexpr std::array<int32_t, 12> kCpuSamplingChoices {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};
inline constexpr std::array<int32_t, 6> kCpuPeriodChoices {60, 300, 1800, 3600, 86400, 604800};

// The sampling choice a stored value selects: the first equal one, else the
// first choice.
int CpuSamplingIndex(int32_t value);
// The period choice a stored value selects: the shortest period not below it,
// the longest for anything above a day.
int CpuPeriodIndex(int32_t seconds);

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

// OK: stores the sampling cycle, then every row in order, the shown row from
// the screen and the others from the keep table; an enabled row is stored
// only when the service accepts its thresholds. notify gets the text ID of
// each message to show. An empty entry on the shown, ticked row ends the pass
// there. True when every row was accepted and stored, so the panel closes.
bool CpuWritePass(const CpuPassInput &in, const std::function<void(const char *textId)> &notify);
