#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::maintenance.
std::unique_ptr<Area> MakeMaintenance() { return nullptr; }

} // namespace monctl
