#include "settings/sensors.h"

// The upper bound comes before the lower: (5, 10, 0) gives 1, (5, 0, 10) gives 0.
int isnoterror(LONG value, LONG max, LONG min) { return min <= value && value <= max ? 1 : 0; }

int comparisionok(LONG a, LONG b) { return a > b ? 1 : 0; }

namespace settings::sensors {

Message faultMessage(const char *tabNameId, Check check)
{
    return Titled(tabNameId, check == Check::Range ? "EXCESS_LIMITATION_ID" : "COMPARISION_ID");
}

} // namespace settings::sensors
