#include "core/offered.h"

#include "core/area_list.h"

namespace {

// When a tab is offered.
enum class Shown {
    Always,
    AllPanels,        // only with the all-panels flag (agent 3.8)
    AllOrTemperature, // with the all-panels or the temperature flag
    AllOrVoltage,     // with the all-panels or the voltage flag
};

struct Definition {
    offered::Tab tab;
    Shown shown;
};

#define SOV_TAB(area, textId, panel, argument, shown, order) {{#area, textId}, Shown::shown},
constexpr Definition kTabs[] = {SOV_AREAS(SOV_TAB)};
#undef SOV_TAB

bool Offered(Shown shown, int32_t voltage, int32_t temperature, int32_t allPanels)
{
    switch (shown) {
    case Shown::Always:
        return true;
    case Shown::AllPanels:
        return allPanels == 1;
    case Shown::AllOrTemperature:
        return allPanels == 1 || temperature == 1;
    case Shown::AllOrVoltage:
        return allPanels == 1 || voltage == 1;
    }
    return false;
}

} // namespace

namespace offered {

std::vector<Tab> Tabs(int32_t voltage, int32_t temperature, int32_t allPanels)
{
    std::vector<Tab> tabs;
    for (const Definition &d : kTabs)
        if (Offered(d.shown, voltage, temperature, allPanels))
            tabs.push_back(d.tab);
    return tabs;
}

std::vector<std::string_view> AllAreas()
{
    std::vector<std::string_view> areas;
    for (const Definition &d : kTabs)
        areas.push_back(d.tab.area);
    return areas;
}

std::vector<std::string_view> Areas(const MenuArgs &args)
{
    std::vector<std::string_view> areas;
    for (const Tab &tab : Tabs(args.voltage, args.temperature, args.allPanels))
        areas.push_back(tab.area);
    return areas;
}

} // namespace offered

MenuArgs DeriveMenuArgs(int32_t version, int (*tabView)(int32_t mask))
{
    MenuArgs a {1, 1, 1, 0};
    if (version != 1) {
        a.voltage = tabView(128);
        a.temperature = tabView(64);
        a.allPanels = 0;
    }
    a.count = static_cast<int32_t>(offered::Tabs(a.voltage, a.temperature, a.allPanels).size());
    return a;
}
