#include "panels.h"
#include "pending.h"

void MylexPanel() { PanelNotReady("TITTLE_MYLEX_ID"); }
