#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::syslog.
std::unique_ptr<Area> MakeSyslog() { return nullptr; }

} // namespace monctl
