#include "panels.h"
#include "pending.h"

void LanPanel() { PanelNotReady("TITTLE_LAN_ID"); }
