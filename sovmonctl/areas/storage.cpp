#include "area.h"

namespace monctl {

// PLACEHOLDER: replaced by the area's adapter over settings::storage.
std::unique_ptr<Area> MakeStorage() { return nullptr; }

} // namespace monctl
