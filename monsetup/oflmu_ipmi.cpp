#include "panels.h"
#include "pending.h"

void OFLMUPanel_IPMI() { PanelNotReady("TITTLE_OFLMU_ID"); }
