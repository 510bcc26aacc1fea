// Every settings area, in the console's menu order: one row each, and the
// one place an area is added. Each front end expands the rows into its own
// table: the tab menu (monsetup/tabs.cpp), which areas are offered
// (core/offered.cpp) and the command line's areas (sovmonctl/areas.cpp).
//
// A row: the area's name, which is also its model's namespace
// (settings::<name>::Model); the catalogue ID of its tab's name; its panel's
// entry point and whether it takes the agent's version code (Version) or
// nothing (Plain); when the console offers it (offered's Shown); whether
// the command line's documents hold it after every other area (Last), so
// that an import writes it last, or in menu order (InOrder).
#pragma once

#define SOV_AREAS(X)                                                                                                   \
    X(general, "MAIN_TABNAME_GENERAL_ID", GeneralPanel, Plain, Always, InOrder)                                        \
    X(cpu, "MAIN_TABNAME_CPU_ID", CpuPanel, Plain, Always, InOrder)                                                    \
    X(syslog, "MAIN_TABNAME_SYSLOG_ID", SyslogPanel, Plain, Always, InOrder)                                           \
    X(storage, "MAIN_TABNAME_STORAGE_ID", StoragePanel, Version, Always, InOrder)                                      \
    X(filesystems, "MAIN_TABNAME_FILESYS_ID", FilePanel, Plain, Always, InOrder)                                       \
    X(lan, "MAIN_TABNAME_LAN_ID", LanPanel, Plain, Always, InOrder)                                                    \
    X(raid, "MAIN_TABNAME_MYLEX_ID", MylexPanel, Plain, Always, InOrder)                                               \
    X(maintenance, "MAIN_TABNAME_OFLMU_ID", OFLMUPanel_IPMI, Plain, AllPanels, Last)                                   \
    X(temperature, "MAIN_TABNAME_TEMP_ID", TemperaturePanel_IPMI, Version, AllOrTemperature, InOrder)                  \
    X(voltage, "MAIN_TABNAME_VOL_ID", VoltagePanel, Version, AllOrVoltage, InOrder)                                    \
    X(watchdog, "MAIN_TABNAME_WDT_ID", WDTPanel, Plain, Always, InOrder)                                               \
    X(shutdown, "MAIN_TABNAME_SHUTDOWN_ID", ShutdownPanel, Plain, Always, InOrder)
