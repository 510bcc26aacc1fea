#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::voltage.
std::unique_ptr<Area> MakeVoltage() { return nullptr; }

} // namespace monctl
