// The tab menu's table: which tabs exist, in which order, and the panel each
// one opens.
#pragma once

#include <cstdint>
#include <vector>

struct TabEntry {
    const char *textId;            // catalogue ID of the tab's name
    void (*panel)();               // entry point without argument, or
    void (*versionPanel)(int32_t); // entry point taking the agent version code
};

// The four menu arguments derived from the agent version and tab-view flags.
struct MenuArgs {
    int32_t voltage;
    int32_t temperature;
    int32_t allPanels;
    int32_t count;
};

// version: 1 (3.8) or 2 (3.9); tabView(mask) answers whether "CplTabView"
// shares a bit with mask (asked for 128, then 64, and only for 3.9).
MenuArgs DeriveMenuArgs(int32_t version, int (*tabView)(int32_t mask));

// Ordered tab table for the flags: every tab the flags offer, from the one
// table in tabs.cpp (count in DeriveMenuArgs is its length).
std::vector<TabEntry> BuildTabTable(int32_t voltage, int32_t temperature, int32_t allPanels);
