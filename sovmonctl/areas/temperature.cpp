#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::temperature.
std::unique_ptr<Area> MakeTemperature() { return nullptr; }

} // namespace monctl
