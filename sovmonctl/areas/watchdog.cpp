// The watchdog area over settings::watchdog (the adapter: power_area.h).
//
// Keys and values:
//   monitor      true or false
//   timeout      integer, seconds (90 to 600)
//   interval     integer, seconds (30 to 60)
//   at_timeout   "none" or "nmi"
//   then         "none", "reset", "power_off" or "power_cycle"
#include "settings/watchdog.h"
#include "sovmonctl/areas/power_area.h"

namespace monctl {

std::unique_ptr<Area> MakeWatchdog()
{
    using namespace settings::watchdog;
    return std::make_unique<PowerArea<Values, Loaded, true>>(PowerModel<Values, Loaded> {
        "watchdog", [] { return Load(); }, Check, Changes,
        [](const Loaded &l, const Values &e, const settings::Notifier &n) { return Store(l, e, n); }});
}

} // namespace monctl
