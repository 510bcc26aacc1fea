// IPMI temperature and voltage sensors of the stand-in: a simulated
// controller whose sensors live in the file standin/ipmi_sensors.
#include "agentlib/hostbase.h"
#include "agentlib/ipmi.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/tree.h"
#include "standin/devaccessipmi/sensor_file.h"

#include <cstring>
#include <functional>
#include <optional>
#include <string>

namespace {

using ipmisim::Kind;
using ipmisim::Sensor;
using ipmisim::SensorFile;

constexpr char kSource[] = "ipmi_sensors";

constexpr standin::Log kLog(kSource);

// What an operation reports: "<operation>: <what>".
std::string about(const char *op, const std::string &what) { return std::string(op) + ": " + what; }

std::optional<SensorFile> loadSensors(const char *op)
{
    std::string path = standin::treePath(ipmisim::kSensorFile);
    standin::ReadResult read = standin::readBounded(path, ipmisim::kSensorFileCap);
    if (!read.text) {
        kLog.sysfail(__LINE__, about(op, "cannot read " + path + ": " + read.reason()));
        return std::nullopt;
    }
    std::string error;
    auto file = ipmisim::parseSensorFile(*read.text, error);
    if (!file)
        kLog.config(__LINE__, about(op, std::string(ipmisim::kSensorFile) + " " + error));
    return file;
}

Sensor *findSensor(SensorFile &file, Kind kind, DWORD number)
{
    for (Sensor &s : file.sensors)
        if (s.kind == kind && s.number == number)
            return &s;
    return nullptr;
}

// The name record's service bytes carry the sensor number, so the threshold
// call finds the sensor whatever the order of the file.
template <class NameRec> void putNumber(NameRec &rec, DWORD number)
{
    std::memset(rec.ServiceData, 0, sizeof rec.ServiceData);
    std::memcpy(rec.ServiceData, &number, sizeof number);
}

template <class NameRec> DWORD getNumber(const NameRec &rec)
{
    DWORD number = 0;
    std::memcpy(&number, rec.ServiceData, sizeof number);
    return number;
}

template <class NameRec> int locate(Kind kind, DWORD *count, NameRec *names, size_t room, const char *op)
{
    if (count == nullptr || names == nullptr || standin::faultRequested(op))
        return 0;
    auto file = loadSensors(op);
    if (!file)
        return 0;
    DWORD n = 0;
    for (const Sensor &s : file->sensors) {
        if (s.kind != kind)
            continue;
        if (n == room) {
            kLog.config(__LINE__, about(op, "more sensors than the table holds; the first " + std::to_string(room) +
                                                " are listed"));
            break;
        }
        NameRec &rec = names[n++];
        std::memset(rec.SensorName, 0, sizeof rec.SensorName);
        std::memcpy(rec.SensorName, s.name.data(), s.name.size());
        putNumber(rec, s.number);
    }
    *count = n;
    return 1;
}

template <class NameRec, class Rec>
int readThresholds(Kind kind, const NameRec *names, Rec *data, DWORD count, size_t room, const char *op)
{
    if (names == nullptr || data == nullptr || count > room || standin::faultRequested(op))
        return 0;
    auto file = loadSensors(op);
    if (!file)
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        const Sensor *s = findSensor(*file, kind, getNumber(names[i]));
        if (s == nullptr) {
            kLog.config(__LINE__, about(op, "sensor " + std::to_string(getNumber(names[i])) +
                                                " is no longer in the sensor file"));
            return 0;
        }
        Rec &r = data[i];
        r.Reserved0 = s->number;
        r.MonitorFlag = s->monitor;
        r.UpperFatal = s->thresholds[ipmisim::UpperFatal];
        r.UpperWarning = s->thresholds[ipmisim::UpperWarning];
        r.LowerWarning = s->thresholds[ipmisim::LowerWarning];
        r.LowerFatal = s->thresholds[ipmisim::LowerFatal];
        r.UpperMax = s->limits[ipmisim::UpperMax];
        r.UpperMin = s->limits[ipmisim::UpperMin];
        r.LowerMax = s->limits[ipmisim::LowerMax];
        r.LowerMin = s->limits[ipmisim::LowerMin];
        r.Settable = s->settable ? 1 : 0;
    }
    return 1;
}

// Checks one record against its sensor and applies it to the in-memory table.
template <class Rec> bool applyRecord(Sensor &s, const Rec &r, std::string &error)
{
    bool fits = s.monitor == ipmisim::kNotPresent ? r.MonitorFlag == ipmisim::kNotPresent
                                                  : (r.MonitorFlag == 0 || r.MonitorFlag == 1);
    if (!fits) {
        error = "monitor flag " + std::to_string(r.MonitorFlag) + " does not fit the sensor";
        return false;
    }
    if (r.ChangeFlag != 0 && r.ChangeFlag != 1) {
        error = "change flag " + std::to_string(r.ChangeFlag) + " is neither 0 nor 1";
        return false;
    }
    if (r.ChangeFlag == 1) {
        if (!s.settable) {
            error = "the thresholds are read-only";
            return false;
        }
        std::array<int32_t, 4> t = {r.UpperFatal, r.UpperWarning, r.LowerWarning, r.LowerFatal};
        if (!ipmisim::thresholdsAcceptable(s, t, error))
            return false;
        s.changed = s.changed || s.thresholds != t;
        s.thresholds = t;
    }
    s.changed = s.changed || s.monitor != r.MonitorFlag;
    s.monitor = r.MonitorFlag;
    return true;
}

// All or nothing: a record that does not fit refuses the whole write.
template <class Rec> int writeThresholds(Kind kind, const Rec *data, DWORD count, size_t room, const char *op)
{
    if ((data == nullptr && count > 0) || count > room || standin::faultRequested(op))
        return 0;
    auto file = loadSensors(op);
    if (!file)
        return 0;
    for (DWORD i = 0; i < count; ++i) {
        Sensor *s = findSensor(*file, kind, data[i].Reserved0);
        std::string error = "no such sensor";
        if (s == nullptr || !applyRecord(*s, data[i], error)) {
            kLog.config(__LINE__,
                        about(op, "record " + std::to_string(i) + " (sensor " + std::to_string(data[i].Reserved0) +
                                      "): " + error + "; nothing written"));
            return 0;
        }
    }
    if (!standin::writeFileAtomic(standin::treePath(ipmisim::kSensorFile), ipmisim::formatSensorFile(*file))) {
        kLog.sysfail(__LINE__, about(op, "cannot write the sensor file"));
        return 0;
    }
    kLog.info(__LINE__, about(op, std::to_string(count) + " sensor settings stored " + standin::changedBy()));
    return 1;
}

// A read's chosen answer (standin/base/calls.h) is its result once it has
// filled its outputs as usual, so a caller is seen judging each result over
// the same sensors; a write's is answered at once, nothing written.
template <class Read> int watchedRead(const char *op, const std::function<std::string()> &arguments, Read read)
{
    const std::optional<long> chosen = standin::watchCall(op, arguments);
    const int result = read();
    return chosen ? static_cast<int>(*chosen) : result;
}

// A write's arguments: the count, then each record's sensor number, monitor
// flag, change flag and four thresholds.
template <class Rec> std::string writeArguments(const Rec *data, DWORD count)
{
    std::string out = std::to_string(count);
    if (data == nullptr)
        return out + ", null";
    for (DWORD i = 0; i < count; ++i) {
        const Rec &r = data[i];
        out += ", " + standin::fields(r.Reserved0, r.MonitorFlag, r.ChangeFlag, r.UpperFatal, r.UpperWarning,
                                      r.LowerWarning, r.LowerFatal);
    }
    return out;
}

template <class Rec> int watchedWrite(const char *op, const Rec *data, DWORD count, Kind kind, size_t room)
{
    if (auto chosen = standin::watchCall(op, [&] { return writeArguments(data, count); }))
        return static_cast<int>(*chosen);
    return writeThresholds(kind, data, count, room, op);
}

std::string none() { return {}; }

} // namespace

extern "C" int GetIpmiTempLocation(DWORD *count, TEMPSENSORTABLE *names)
{
    constexpr const char *op = "GetIpmiTempLocation";
    return standin::guarded(kSource, op, 0, [&] {
        return watchedRead(op, none,
                           [&] { return locate(Kind::Temperature, count, names, SOV_IPMI_TEMP_RECORDS, op); });
    });
}

extern "C" int TempGetIpmiThreshold(TEMPSENSORTABLE *names, SOVAIPMITEMPTHRESHDATA *data, DWORD count)
{
    constexpr const char *op = "TempGetIpmiThreshold";
    return standin::guarded(kSource, op, 0, [&] {
        return watchedRead(
            op, [&] { return std::to_string(count); },
            [&] { return readThresholds(Kind::Temperature, names, data, count, SOV_IPMI_TEMP_RECORDS, op); });
    });
}

extern "C" int TempSetIpmiThreshold(SOVAIPMITEMPTHRESHDATA *data, DWORD count)
{
    constexpr const char *op = "TempSetIpmiThreshold";
    return standin::guarded(kSource, op, 0,
                            [&] { return watchedWrite(op, data, count, Kind::Temperature, SOV_IPMI_TEMP_RECORDS); });
}

extern "C" int GetIpmiVoltLocation(DWORD *count, VOLTSENSORTABLE *names)
{
    constexpr const char *op = "GetIpmiVoltLocation";
    return standin::guarded(kSource, op, 0, [&] {
        return watchedRead(op, none,
                           [&] { return locate(Kind::Voltage, count, names, SOV_IPMI_VOLT_NAME_RECORDS, op); });
    });
}

extern "C" int VoltGetIpmiThreshold(VOLTSENSORTABLE *names, SOVAIPMIVOLTTHRESHDATA *data, DWORD count)
{
    constexpr const char *op = "VoltGetIpmiThreshold";
    return standin::guarded(kSource, op, 0, [&] {
        return watchedRead(
            op, [&] { return std::to_string(count); },
            [&] { return readThresholds(Kind::Voltage, names, data, count, SOV_IPMI_VOLT_RECORDS, op); });
    });
}

extern "C" int VoltpSetIpmiThreshold(SOVAIPMIVOLTTHRESHDATA *data, DWORD count)
{
    constexpr const char *op = "VoltpSetIpmiThreshold";
    return standin::guarded(kSource, op, 0,
                            [&] { return watchedWrite(op, data, count, Kind::Voltage, SOV_IPMI_VOLT_RECORDS); });
}
