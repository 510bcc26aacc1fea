// The voltage area over settings::voltage (the adapter: sensor_area.h).
// Only the entries that hold no number are refilled.
//
// Keys and values, per sensor by the name the console's list shows:
//   <sensor>.monitor        true or false
//   <sensor>.upper_fatal, <sensor>.upper_warning, <sensor>.lower_warning,
//   <sensor>.lower_fatal    integer, or null where the sensor has none
#include "settings/voltage.h"
#include "sovmonctl/areas/sensor_area.h"

namespace monctl {

std::unique_ptr<Area> MakeVoltage()
{
    using namespace settings::voltage;
    return std::make_unique<SensorArea<VOLTSENSORTABLE, Record, kArea>>("voltage", SOV_IPMI_VOLT_NAME_RECORDS,
                                                                        SOV_IPMI_VOLT_RECORDS);
}

} // namespace monctl
