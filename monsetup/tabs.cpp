#include "monsetup/tabs.h"

#include "core/area_list.h"

#include "monsetup/panels.h"

#include <string_view>

namespace {

struct PanelOf {
    std::string_view area;
    void (*panel)();
    void (*versionPanel)(int32_t);
};

// The panel that edits each area.
#define SOV_ENTRY_Plain(entry) entry, nullptr
#define SOV_ENTRY_Version(entry) nullptr, entry
#define SOV_PANEL(area, textId, entry, argument, shown, order) {#area, SOV_ENTRY_##argument(entry)},
constexpr PanelOf kPanels[] = {SOV_AREAS(SOV_PANEL)};
#undef SOV_PANEL
#undef SOV_ENTRY_Version
#undef SOV_ENTRY_Plain

} // namespace

std::vector<TabEntry> BuildTabTable(int32_t voltage, int32_t temperature, int32_t allPanels)
{
    std::vector<TabEntry> tabs;
    for (const offered::Tab &tab : offered::Tabs(voltage, temperature, allPanels))
        for (const PanelOf &p : kPanels)
            if (p.area == tab.area)
                tabs.push_back({tab.textId, p.panel, p.versionPanel});
    return tabs;
}
