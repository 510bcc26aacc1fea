#include "tabs.h"

#include "panels.h"

MenuArgs DeriveMenuArgs(int32_t version, int (*tabView)(int32_t mask))
{
    if (version == 1)
        return {1, 1, 1, 12};
    MenuArgs a {};
    a.voltage = tabView(128);
    a.temperature = tabView(64);
    a.allPanels = 0;
    a.count = 9 + (a.voltage == 1 ? 1 : 0) + (a.temperature == 1 ? 1 : 0);
    return a;
}

std::vector<TabEntry> BuildTabTable(int32_t voltage, int32_t temperature, int32_t allPanels)
{
    std::vector<TabEntry> tabs = {
        {"MAIN_TABNAME_GENERAL_ID", GeneralPanel, nullptr}, {"MAIN_TABNAME_CPU_ID", CpuPanel, nullptr},
        {"MAIN_TABNAME_SYSLOG_ID", SyslogPanel, nullptr},   {"MAIN_TABNAME_STORAGE_ID", nullptr, StoragePanel},
        {"MAIN_TABNAME_FILESYS_ID", FilePanel, nullptr},    {"MAIN_TABNAME_LAN_ID", LanPanel, nullptr},
        {"MAIN_TABNAME_MYLEX_ID", MylexPanel, nullptr},
    };
    if (allPanels == 1)
        tabs.push_back({"MAIN_TABNAME_OFLMU_ID", OFLMUPanel_IPMI, nullptr});
    if (allPanels == 1 || temperature == 1)
        tabs.push_back({"MAIN_TABNAME_TEMP_ID", nullptr, TemperaturePanel_IPMI});
    if (allPanels == 1 || voltage == 1)
        tabs.push_back({"MAIN_TABNAME_VOL_ID", nullptr, VoltagePanel});
    tabs.push_back({"MAIN_TABNAME_WDT_ID", WDTPanel, nullptr});
    tabs.push_back({"MAIN_TABNAME_SHUTDOWN_ID", ShutdownPanel, nullptr});
    return tabs;
}
