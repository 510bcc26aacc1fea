// The shutdown area over settings::shutdown; keys and values: see
// power_area.h.
#include "shutdown.h"
#include "power_area.h"

namespace monctl {

std::unique_ptr<Area> MakeShutdown()
{
    using namespace settings::shutdown;
    return std::make_unique<PowerArea<Values, Loaded, false>>(PowerModel<Values, Loaded> {
        "shutdown", [] { return Load(); }, Check, Changes,
        [](const Loaded &l, const Values &e, const settings::Notifier &n) { return Store(l, e, n); }});
}

} // namespace monctl
