#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::raid.
std::unique_ptr<Area> MakeRaid() { return nullptr; }

} // namespace monctl
