// The voltage area over settings::voltage; keys and values: see
// sensor_area.h (the voltage area refills only the entries that hold no
// number).
#include "voltage.h"
#include "sensor_area.h"

namespace monctl {

std::unique_ptr<Area> MakeVoltage()
{
    using namespace settings::voltage;
    return std::make_unique<SensorArea<VOLTSENSORTABLE, Record, kArea>>("voltage", SOV_IPMI_VOLT_NAME_RECORDS,
                                                                        SOV_IPMI_VOLT_RECORDS);
}

} // namespace monctl
