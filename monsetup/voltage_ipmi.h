// The voltage panel: the screen over the voltage area's model
// (settings/voltage.h). The tables are allocated while the panel is open.
#pragma once

#include "agentlib/ipmi.h"
#include "monsetup/ipmi_common.h"
#include "settings/voltage.h"

#include <cstdint>
#include <newt.h>

namespace voltage {

// Sensors the panel's bookkeeping covers; a larger count is cut to this.
inline constexpr DWORD kVoltSensorsHandled = settings::voltage::kHandled;

// One entry of the load-time copy: the monitor flag and the four thresholds
// as loaded (only the thresholds decide ChangeFlag).
struct CompareEntry {
    DWORD MonitorFlag;
    LONG UpperFatal;
    LONG UpperWarning;
    LONG LowerWarning;
    LONG LowerFatal;
};
static_assert(sizeof(CompareEntry) == 20, "five 32-bit values");

extern VOLTSENSORTABLE *sVOLSensorTableEx;
extern SOVAIPMIVOLTTHRESHDATA *VOLThreshData;

// Prepares records 0 to 127 of VOLThreshData for the load.
void InitVOLData();

// Loads the names and thresholds into the published tables; 1 on success, 0
// on failure (logged).
int GetVOLValue(DWORD *SenNum);

// The panel's texts and sizes.
extern const ipmi::PanelLook kVoltLook;

// VoltagePanel with the tables' allocation and the opening failures' message
// box taken from host.
void VoltagePanelOn(int32_t version, const ipmi::Host &host);

// Callback of the check box.
void CheckBoxCallFunc(newtComponent box, void *data);

} // namespace voltage
