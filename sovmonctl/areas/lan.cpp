#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::lan.
std::unique_ptr<Area> MakeLan() { return nullptr; }

} // namespace monctl
