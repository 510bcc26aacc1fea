#include "panels.h"
#include "pending.h"

void WDTPanel() { PanelNotReady("TITTLE_WDT_ID"); }
