#include "panels.h"
#include "pending.h"

void StoragePanel(int32_t) { PanelNotReady("TITTLE_STORAGE_ID"); }
