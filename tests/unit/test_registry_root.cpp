// The registry root handle every program that uses the store defines.
#include "agentlib/hostbase.h"

HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
