// The temperature area over settings::temperature; keys and values: see
// sensor_area.h (the temperature area refills, from the first entry that
// holds no number on, every entry with its stored threshold).
#include "temperature.h"
#include "sensor_area.h"

namespace monctl {

std::unique_ptr<Area> MakeTemperature()
{
    using namespace settings::temperature;
    return std::make_unique<SensorArea<TEMPSENSORTABLE, Record, kArea>>("temperature", SOV_IPMI_TEMP_RECORDS,
                                                                        SOV_IPMI_TEMP_RECORDS);
}

} // namespace monctl
