// The temperature panel: the screen over the temperature area's model
// (settings/temperature.h). The tables are allocated while the panel is open.
#pragma once

#include "agentlib/ipmi.h"
#include "monsetup/ipmi_common.h"
#include "settings/temperature.h"

#include <cstdint>
#include <newt.h>

// Sensors the panel's bookkeeping covers; a larger count is cut to this.
inline constexpr DWORD kTempSensorsHandled = settings::temperature::kHandled;

extern TEMPSENSORTABLE *sTempSensorTableEx;
extern SOVAIPMITEMPTHRESHDATA *TempThreshData;

// Prepares records 0 to 63 of TempThreshData for the load.
void InitTempData();

// Loads the names and thresholds into the published tables; 1 on success, 0
// on failure (logged).
int GetTempValue(DWORD *SenNum);

// The panel's texts and sizes.
extern const ipmi::PanelLook kTempLook;

// TemperaturePanel_IPMI with the tables' allocation and the opening
// failures' message box taken from host.
void TemperaturePanelOn(int32_t version, const ipmi::Host &host);

// Callbacks of the sensor list and of the check box.
void ListFunc(newtComponent list, void *data);
void ChkBoxCallFunc(newtComponent box, void *data);
