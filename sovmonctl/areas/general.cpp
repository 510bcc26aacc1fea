#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::general.
std::unique_ptr<Area> MakeGeneral() { return nullptr; }

} // namespace monctl
