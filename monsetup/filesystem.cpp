#include "panels.h"
#include "pending.h"

void FilePanel() { PanelNotReady("TITTLE_FILESYS_ID"); }
