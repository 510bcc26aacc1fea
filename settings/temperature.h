// The temperature area: IPMI temperature sensors, whether each is monitored
// and its four thresholds. The rules are the sensor rules (sensors.h, where
// the key names of Changes are listed) with this area's texts, service calls
// and list-move rule.
#pragma once

#include "agentlib/ipmi.h"
#include "settings/sensors.h"

namespace settings::temperature {

// Sensors the bookkeeping covers; a larger count is cut to this.
inline constexpr DWORD kHandled = 64;

using Record = SOVAIPMITEMPTHRESHDATA;

// Texts ("MAIN_TABNAME_TEMP_ID" titles the messages), the service calls
// (the threshold read and the write succeed above 0), the log lines of
// module "temp_ipmi", and the refill from the first empty entry on.
extern const sensors::Area<TEMPSENSORTABLE, Record> kArea;

// Model::Load fills the caller's tables (SOV_IPMI_TEMP_RECORDS names and
// records, the first kHandled records prepared); Check, Changes, Store.
// Load with the agent makes the tables itself.
inline constexpr char kAreaName[] = "temperature";
struct Model
    : sensors::AreaModel<TEMPSENSORTABLE, Record, kArea, SOV_IPMI_TEMP_RECORDS, SOV_IPMI_TEMP_RECORDS, kAreaName> {};
using Values = Model::Values;
using Loaded = Model::Loaded;

} // namespace settings::temperature
