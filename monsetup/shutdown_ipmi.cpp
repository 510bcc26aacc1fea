#include "panels.h"
#include "pending.h"

void ShutdownPanel() { PanelNotReady("TITTLE_SHUTDOWN_ID"); }
