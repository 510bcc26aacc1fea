#include "panels.h"
#include "pending.h"

void GeneralPanel() { PanelNotReady("TITTLE_GENERAL_ID"); }
