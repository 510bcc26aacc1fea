// Agent version and tab-view probe (registry readers).
#pragma once

#include <cstdint>

// Agent version code of the running console or menu: 1 for 3.8, 2 for 3.9.
extern int32_t SovVersion;

// 1 when the mask shares a bit with "CplTabView", else 0 (also on failure).
int GetRegValue(int32_t mask);

// 1 and the code (1 for "3.8...", 2 for "3.9...") on success; 0 and the
// code untouched on failure.
int GetCurrentVersion(int32_t *version);
