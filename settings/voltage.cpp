#include "settings/voltage.h"

namespace settings::voltage {

constinit const sensors::Area<VOLTSENSORTABLE, Record> kArea = {
    .tabNameId = "MAIN_TABNAME_VOL_ID",
    .load =
        {
            .module = "voltage_ipmi",
            .kind = "voltage",
            .handled = kHandled,
            .location = GetIpmiVoltLocation,
            .thresholds = VoltGetIpmiThreshold,
            // Any nonzero result, negative ones included, is a success.
            .thresholdsSucceeded = [](int result) { return result != 0; },
            .locationFailed = "GetIpmiVoltLocation failed.",
            .thresholdsFailed = "VoltGetIpmiThreshold failed.",
            .line = __LINE__,
        },
    .write = VoltpSetIpmiThreshold,
    .writeSucceeded = [](int result) { return result != 0; },
    .refill = sensors::Refill::EmptyOnly,
    .labels = {"VOL_ENABLE_ID", "VOL_HFATAL_ID", "VOL_HWARNING_ID", "VOL_LWARNING_ID", "VOL_LFATAL_ID"},
};

} // namespace settings::voltage
