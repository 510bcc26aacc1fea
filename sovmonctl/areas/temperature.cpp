// The temperature area over settings::temperature (the adapter:
// sensor_area.h). From the first entry that holds no number on, every entry
// is refilled with its stored threshold.
//
// Keys and values, per sensor by the name the console's list shows:
//   <sensor>.monitor        true or false
//   <sensor>.upper_fatal, <sensor>.upper_warning, <sensor>.lower_warning,
//   <sensor>.lower_fatal    integer, or null where the sensor has none
#include "settings/temperature.h"
#include "sovmonctl/areas/sensor_area.h"

namespace monctl {

std::unique_ptr<Area> MakeTemperature()
{
    using namespace settings::temperature;
    return std::make_unique<SensorArea<TEMPSENSORTABLE, Record, kArea>>("temperature", SOV_IPMI_TEMP_RECORDS,
                                                                        SOV_IPMI_TEMP_RECORDS);
}

} // namespace monctl
