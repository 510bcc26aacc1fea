#include "panels.h"
#include "pending.h"

void SyslogPanel() { PanelNotReady("TITTLE_SYSLOG_ID"); }
