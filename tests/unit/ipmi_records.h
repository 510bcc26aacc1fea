// Threshold records for the sensor tests, of either record type.
#pragma once

#include "agentlib/ipmi.h"

// Upper thresholds within 40..125, lower ones within -40..80.
template <class Rec> Rec SensorRecord(LONG uf, LONG uw, LONG lw, LONG lf, DWORD monitor = 1, BYTE settable = 1)
{
    Rec r {};
    r.MonitorFlag = monitor;
    r.Settable = settable;
    r.UpperFatal = uf;
    r.UpperWarning = uw;
    r.LowerWarning = lw;
    r.LowerFatal = lf;
    r.UpperMax = 125;
    r.UpperMin = 40;
    r.LowerMax = 80;
    r.LowerMin = -40;
    return r;
}
