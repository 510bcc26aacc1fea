// Window shown by a panel whose settings are not reachable from this console yet.
#pragma once

void PanelNotReady(const char *titleId);
