#include "settings/temperature.h"

namespace settings::temperature {

constinit const sensors::Area<TEMPSENSORTABLE, Record> kArea = {
    .tabNameId = "MAIN_TABNAME_TEMP_ID",
    .load =
        {
            .module = "temp_ipmi",
            .kind = "temperature",
            .handled = kHandled,
            .location = GetIpmiTempLocation,
            .thresholds = TempGetIpmiThreshold,
            .thresholdsSucceeded = [](int result) { return result > 0; },
            .locationFailed = "Get IPMI Temperature name failed.\n",
            .thresholdsFailed = "Get IPMI Temperature threshold failed.\n",
            .line = __LINE__,
        },
    .write = TempSetIpmiThreshold,
    .writeSucceeded = [](int result) { return result > 0; },
    .refill = sensors::Refill::FromFirstEmpty,
    .labels = {"TEMP_ENABLE_ID", "TEMP_HFATAL_ID", "TEMP_HWARNING_ID", "TEMP_LWARNING_ID", "TEMP_LFATAL_ID"},
};

} // namespace settings::temperature
