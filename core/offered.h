// Which monitoring areas the console offers, in its menu's order, by the
// agent's version and tab-view flags, from the one list of areas
// (core/area_list.h). No screen here: the console's tab menu
// (monsetup/tabs.h) and sovmonctl decide with the same table.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

// The four menu arguments derived from the agent version and tab-view flags.
struct MenuArgs {
    int32_t voltage;
    int32_t temperature;
    int32_t allPanels;
    int32_t count;
};

namespace offered {

// One area the console has a tab for.
struct Tab {
    std::string_view area; // the settings area's name ("general", "cpu", ...)
    const char *textId;    // catalogue ID of the tab's name
};

// Every offered tab for the flags, in menu order.
std::vector<Tab> Tabs(int32_t voltage, int32_t temperature, int32_t allPanels);

// Every area's name, offered or not, in menu order.
std::vector<std::string_view> AllAreas();

// The names of the areas offered for the flags, in menu order.
std::vector<std::string_view> Areas(const MenuArgs &args);

} // namespace offered

// version: 1 (3.8) or 2 (3.9); tabView(mask) answers whether "CplTabView"
// shares a bit with mask (asked for 128, then 64, and only for 3.9).
MenuArgs DeriveMenuArgs(int32_t version, int (*tabView)(int32_t mask));
