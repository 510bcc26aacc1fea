#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::filesystems.
std::unique_ptr<Area> MakeFilesystems() { return nullptr; }

} // namespace monctl
