#include "panels.h"
#include "pending.h"

void TemperaturePanel_IPMI(int32_t) { PanelNotReady("TITTLE_TEMP_ID"); }
