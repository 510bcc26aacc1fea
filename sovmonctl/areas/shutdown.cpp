#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::shutdown.
std::unique_ptr<Area> MakeShutdown() { return nullptr; }

} // namespace monctl
