// The voltage area: IPMI voltage sensors, whether each is monitored and its
// four thresholds. The rules are the sensor rules (sensors.h, where the key
// names of Changes are listed) with this area's texts, service calls and
// list-move rule.
#pragma once

#include "agentlib/ipmi.h"
#include "settings/sensors.h"

namespace settings::voltage {

// Sensors the bookkeeping covers; a larger count is cut to this.
inline constexpr DWORD kHandled = SOV_IPMI_VOLT_RECORDS;

using Record = SOVAIPMIVOLTTHRESHDATA;

// Texts ("MAIN_TABNAME_VOL_ID" titles the messages), the service calls (the
// threshold read and the write succeed on any nonzero result, negative ones
// included), the log lines of module "voltage_ipmi", and the refill of the
// empty entries only.
extern const sensors::Area<VOLTSENSORTABLE, Record> kArea;

// Model::Load fills the caller's tables (SOV_IPMI_VOLT_NAME_RECORDS names,
// SOV_IPMI_VOLT_RECORDS records, all prepared); Check, Changes, Store.
// Load with the agent makes the tables itself.
inline constexpr char kAreaName[] = "voltage";
struct Model
    : sensors::AreaModel<VOLTSENSORTABLE, Record, kArea, SOV_IPMI_VOLT_NAME_RECORDS, SOV_IPMI_VOLT_RECORDS, kAreaName> {
};
using Values = Model::Values;
using Loaded = Model::Loaded;

} // namespace settings::voltage
