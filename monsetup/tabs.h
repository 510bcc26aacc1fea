// The tab menu's table: the tabs offered (core/offered.h decides which, in
// which order) and the panel each one opens.
#pragma once

#include "core/offered.h"

#include <cstdint>
#include <vector>

struct TabEntry {
    const char *textId;            // catalogue ID of the tab's name
    void (*panel)();               // entry point without argument, or
    void (*versionPanel)(int32_t); // entry point taking the agent version code
};

// Ordered tab table for the flags: every tab the flags offer, each with its
// panel (count in DeriveMenuArgs is its length).
std::vector<TabEntry> BuildTabTable(int32_t voltage, int32_t temperature, int32_t allPanels);
