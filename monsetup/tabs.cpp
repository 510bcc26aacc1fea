#include "tabs.h"

#include "panels.h"

namespace {

// When a tab is offered.
enum class Shown {
    Always,
    AllPanels,        // only with the all-panels flag (agent 3.8)
    AllOrTemperature, // with the all-panels or the temperature flag
    AllOrVoltage,     // with the all-panels or the voltage flag
};

struct TabDefinition {
    TabEntry entry;
    Shown shown;
};

// Every tab the console has, in menu order. This table is the one place a
// tab is added: the menu's length and DeriveMenuArgs' count follow from it.
constexpr TabDefinition kTabs[] = {
    {{"MAIN_TABNAME_GENERAL_ID", GeneralPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_CPU_ID", CpuPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_SYSLOG_ID", SyslogPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_STORAGE_ID", nullptr, StoragePanel}, Shown::Always},
    {{"MAIN_TABNAME_FILESYS_ID", FilePanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_LAN_ID", LanPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_MYLEX_ID", MylexPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_OFLMU_ID", OFLMUPanel_IPMI, nullptr}, Shown::AllPanels},
    {{"MAIN_TABNAME_TEMP_ID", nullptr, TemperaturePanel_IPMI}, Shown::AllOrTemperature},
    {{"MAIN_TABNAME_VOL_ID", nullptr, VoltagePanel}, Shown::AllOrVoltage},
    {{"MAIN_TABNAME_WDT_ID", WDTPanel, nullptr}, Shown::Always},
    {{"MAIN_TABNAME_SHUTDOWN_ID", ShutdownPanel, nullptr}, Shown::Always},
};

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

MenuArgs DeriveMenuArgs(int32_t version, int (*tabView)(int32_t mask))
{
    MenuArgs a {1, 1, 1, 0};
    if (version != 1) {
        a.voltage = tabView(128);
        a.temperature = tabView(64);
        a.allPanels = 0;
    }
    a.count = static_cast<int32_t>(BuildTabTable(a.voltage, a.temperature, a.allPanels).size());
    return a;
}

std::vector<TabEntry> BuildTabTable(int32_t voltage, int32_t temperature, int32_t allPanels)
{
    std::vector<TabEntry> tabs;
    for (const TabDefinition &tab : kTabs)
        if (Offered(tab.shown, voltage, temperature, allPanels))
            tabs.push_back(tab.entry);
    return tabs;
}
