// The simulated sensor table: a file that parses is written back byte for
// byte when nothing changed, and a rewrite of every sensor parses again to
// the same sensors.
#include "standin/devaccessipmi/sensor_file.h"
#include "tests/fuzz/fuzz_check.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string input(reinterpret_cast<const char *>(data), size);
    std::string error;
    auto file = ipmisim::parseSensorFile(input, error);
    if (!file) {
        FUZZ_CHECK(!error.empty());
        return 0;
    }
    FUZZ_CHECK(ipmisim::formatSensorFile(*file) == input);

    for (ipmisim::Sensor &s : file->sensors)
        s.changed = true;
    const std::string rewritten = ipmisim::formatSensorFile(*file);
    auto again = ipmisim::parseSensorFile(rewritten, error);
    FUZZ_CHECK(again && again->sensors.size() == file->sensors.size());
    for (size_t i = 0; i < file->sensors.size(); ++i) {
        const ipmisim::Sensor &a = file->sensors[i], &b = again->sensors[i];
        FUZZ_CHECK(a.kind == b.kind && a.number == b.number && a.settable == b.settable && a.monitor == b.monitor);
        FUZZ_CHECK(a.thresholds == b.thresholds && a.limits == b.limits && a.name == b.name);
    }
    return 0;
}
