#include "monsetup/tabs.h"

#include "monsetup/panels.h"

#include <string_view>

namespace {

struct PanelOf {
    std::string_view area;
    void (*panel)();
    void (*versionPanel)(int32_t);
};

// The panel that edits each area.
constexpr PanelOf kPanels[] = {
    {"general", GeneralPanel, nullptr},
    {"cpu", CpuPanel, nullptr},
    {"syslog", SyslogPanel, nullptr},
    {"storage", nullptr, StoragePanel},
    {"filesystems", FilePanel, nullptr},
    {"lan", LanPanel, nullptr},
    {"raid", MylexPanel, nullptr},
    {"maintenance", OFLMUPanel_IPMI, nullptr},
    {"temperature", nullptr, TemperaturePanel_IPMI},
    {"voltage", nullptr, VoltagePanel},
    {"watchdog", WDTPanel, nullptr},
    {"shutdown", ShutdownPanel, nullptr},
};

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
