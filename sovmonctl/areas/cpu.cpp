#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::cpu.
std::unique_ptr<Area> MakeCpu() { return nullptr; }

} // namespace monctl
