#include "panels.h"
#include "pending.h"

void CpuPanel() { PanelNotReady("TITTLE_CPU_ID"); }
