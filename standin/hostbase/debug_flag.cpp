// The agent-wide debug flags. A program may define its own g_debug_flag,
// which then takes the place of this one (the usual interposition of the
// executable's symbol). This file is built without address-sanitizer
// instrumentation so that the sanitizer does not count the two definitions
// as a one-definition-rule violation.
#include "agentlib/hostbase.h"

DWORD g_debug_flag = 0;
