#include "panels.h"
#include "pending.h"

void VoltagePanel(int32_t) { PanelNotReady("TITTLE_VOL_ID"); }
