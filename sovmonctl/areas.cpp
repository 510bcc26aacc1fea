#include "sovmonctl/area.h"

#include <utility>

namespace monctl {

std::unique_ptr<Area> MakeArea(std::string_view name)
{
    using Factory = std::unique_ptr<Area> (*)();
    static constexpr std::pair<std::string_view, Factory> kFactories[] = {
        {"general", MakeGeneral},
        {"cpu", MakeCpu},
        {"syslog", MakeSyslog},
        {"storage", MakeStorage},
        {"filesystems", MakeFilesystems},
        {"lan", MakeLan},
        {"raid", MakeRaid},
        {"temperature", MakeTemperature},
        {"voltage", MakeVoltage},
        {"watchdog", MakeWatchdog},
        {"shutdown", MakeShutdown},
        {"maintenance", MakeMaintenance},
    };
    for (const auto &[areaName, factory] : kFactories)
        if (areaName == name)
            return factory();
    return nullptr;
}

} // namespace monctl
