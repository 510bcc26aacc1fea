#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::watchdog.
std::unique_ptr<Area> MakeWatchdog() { return nullptr; }

} // namespace monctl
