// The stand-in's own addition to its registry store (libhostbase.so), for
// its other libraries; not part of the agent's interface.
#pragma once

#include "hostbase.h"

extern "C" {
// RegSetValueEx for a secret: the value file is readable by root only (mode
// 0600) from the moment it exists, and stays so when it is replaced.
LONG SovRegSetPrivateValue(HKEY key, const char *valueName, DWORD type, const BYTE *data, DWORD size);
}
