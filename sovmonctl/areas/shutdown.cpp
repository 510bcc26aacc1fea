// The shutdown area over settings::shutdown (the adapter: power_area.h).
//
// Keys and values:
//   monitor      true or false
//   timeout      integer, seconds (300 to 6000)
//   at_timeout   "none" or "nmi"
//   then         "none", "reset", "power_off" or "power_cycle"
#include "settings/shutdown.h"
#include "sovmonctl/areas/power_area.h"

namespace monctl {

std::unique_ptr<Area> MakeShutdown()
{
    using namespace settings::shutdown;
    return std::make_unique<PowerArea<Values, Loaded, false>>(PowerModel<Values, Loaded> {
        "shutdown", [] { return Load(); }, Check, Changes,
        [](const Loaded &l, const Values &e, const settings::Notifier &n) { return Store(l, e, n); }});
}

} // namespace monctl
