// The watchdog area over settings::watchdog; keys and values: see
// power_area.h.
#include "watchdog.h"
#include "power_area.h"

namespace monctl {

std::unique_ptr<Area> MakeWatchdog()
{
    using namespace settings::watchdog;
    return std::make_unique<PowerArea<Values, Loaded, true>>(PowerModel<Values, Loaded> {
        "watchdog", [] { return Load(); }, Check, Changes,
        [](const Loaded &l, const Values &e, const settings::Notifier &n) { return Store(l, e, n); }});
}

} // namespace monctl
