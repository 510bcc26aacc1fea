// What the temperature and voltage areas share: the threshold rules over the
// agent's IPMI threshold records, the load of the two tables, and the
// area-independent half of check, changes and store. Each area (temperature.h,
// voltage.h) fixes its record type, texts, service calls and the tests of
// their results in an Area. The keys, per sensor named as the list shows
// it, are SensorKeys below.
#pragma once

#include "agentlib/hostbase.h"
#include "agentlib/ipmi.h"
#include "settings/audit.h"
#include "settings/keys.h"
#include "settings/message.h"

#include <array>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

// 1 when min <= value <= max (signed), else 0.
int isnoterror(LONG value, LONG max, LONG min);
// 1 when a > b (signed), else 0.
int comparisionok(LONG a, LONG b);

namespace settings::sensors {

inline constexpr LONG kNotPresent = static_cast<LONG>(SOV_IPMI_NOT_PRESENT);

inline bool present(LONG threshold) { return threshold != kNotPresent; }

// The four thresholds in row order: upper fatal, upper warning, lower
// warning, lower fatal.
using Thresholds = std::array<LONG, 4>;
template <class Rec> inline constexpr std::array<LONG Rec::*, 4> kThresholdFields = {
    &Rec::UpperFatal, &Rec::UpperWarning, &Rec::LowerWarning, &Rec::LowerFatal};
inline constexpr std::array<const char *, 4> kThresholdKeys = {"upper_fatal", "upper_warning", "lower_warning",
                                                               "lower_fatal"};

template <class Rec> Thresholds thresholdsOf(const Rec &r)
{
    return {r.*kThresholdFields<Rec>[0], r.*kThresholdFields<Rec>[1], r.*kThresholdFields<Rec>[2],
            r.*kThresholdFields<Rec>[3]};
}

template <class Rec> bool settable(const Rec &r) { return r.Settable == 1; }

// Clears what is prepared before the load: the service fields at 0, 16, 20
// and 40, ChangeFlag, the thresholds and limits; MonitorFlag becomes "not
// available" and Settable 0. The other service bytes are left alone.
template <class Rec> void prepareRecords(std::span<Rec> records)
{
    for (Rec &r : records) {
        r.Reserved0 = 0;
        r.ChangeFlag = 0;
        r.MonitorFlag = SOV_IPMI_NOT_PRESENT;
        r.Reserved16 = 0;
        r.Reserved20 = 0;
        for (LONG Rec::*f : kThresholdFields<Rec>)
            r.*f = 0;
        r.Reserved40 = 0;
        r.UpperMax = r.UpperMin = r.LowerMax = r.LowerMin = 0;
        r.Settable = 0;
    }
}

enum class Check { Passed, Range, Order };

// Range of every present threshold (upper ones within UpperMin..UpperMax,
// lower ones within LowerMin..LowerMax), then strict fall of the present ones
// from upper fatal to lower fatal. A range fault is reported before an order
// fault.
template <class Rec> Check checkSensor(const Rec &r)
{
    Thresholds t = thresholdsOf(r);
    bool inRange = true;
    for (size_t k = 0; k < t.size(); ++k) {
        bool upper = k < 2;
        if (present(t[k]) && !isnoterror(t[k], upper ? r.UpperMax : r.LowerMax, upper ? r.UpperMin : r.LowerMin))
            inRange = false;
    }
    if (!inRange)
        return Check::Range;
    std::optional<LONG> above;
    for (LONG v : t) {
        if (!present(v))
            continue;
        if (above && !comparisionok(*above, v))
            return Check::Order;
        above = v;
    }
    return Check::Passed;
}

struct Fault {
    Check check;
    DWORD sensor; // index of the first sensor that failed
};

// Validates, in index order, every sensor that is monitored (MonitorFlag
// neither 0 nor "not available") and settable; stops at the first that
// fails. A sensor that passes gets ChangeFlag 0 when its thresholds equal the
// load-time copy, else 1; the others keep theirs.
template <class Rec>
std::optional<Fault> validateSensors(std::span<Rec> records, const std::function<Thresholds(DWORD)> &loaded)
{
    for (DWORD i = 0; i < records.size(); ++i) {
        Rec &r = records[i];
        if (r.MonitorFlag == 0 || r.MonitorFlag == SOV_IPMI_NOT_PRESENT || !settable(r))
            continue;
        Check c = checkSensor(r);
        if (c != Check::Passed)
            return Fault {c, i};
        r.ChangeFlag = thresholdsOf(r) == loaded(i) ? 0 : 1;
    }
    return std::nullopt;
}

// The numbers typed into the four threshold entries of one sensor; no value
// where an entry holds no number.
using Typed = std::array<std::optional<LONG>, 4>;

// What a list move does with the entries of the sensor being left (while its
// box is marked and it is settable).
enum class Refill {
    FromFirstEmpty, // from the first empty entry on, every entry takes the stored value
    EmptyOnly,      // only the empty entries take the stored value
};
// An entry with no number or with the not-present mark counts as empty.
template <class Rec> void refillEntries(Refill rule, Typed &typed, const Rec &r)
{
    Thresholds stored = thresholdsOf(r);
    bool refilling = false;
    for (size_t k = 0; k < typed.size(); ++k) {
        const bool noValue = !typed[k] || *typed[k] == kNotPresent;
        if (rule == Refill::FromFirstEmpty)
            refilling = refilling || noValue;
        else
            refilling = noValue;
        if (refilling)
            typed[k] = stored[k];
    }
}

// Every present threshold takes the number typed for it; no number or the
// not-present mark leaves it alone.
template <class Rec> void takeOverEntries(Rec &r, const Typed &typed)
{
    for (size_t k = 0; k < typed.size(); ++k) {
        LONG &field = r.*kThresholdFields<Rec>[k];
        if (present(field) && typed[k] && *typed[k] != kNotPresent)
            field = *typed[k];
    }
}

// MonitorFlag follows the check box (1 marked, 0 clear) unless the sensor
// cannot be monitored.
template <class Rec> void storeMonitorFlag(Rec &r, char mark)
{
    if (r.MonitorFlag != SOV_IPMI_NOT_PRESENT)
        r.MonitorFlag = mark == '*' ? 1 : 0;
}

// True when the not-present mark is typed for a present threshold: a typed
// value is never that mark, it is out of range.
template <class Rec> bool typesNotPresentMark(const Rec &r, const Typed &typed)
{
    Thresholds t = thresholdsOf(r);
    for (size_t k = 0; k < t.size(); ++k)
        if (present(t[k]) && typed[k] == kNotPresent)
            return true;
    return false;
}

// How an area loads its tables: the two service calls, the test of the
// threshold call's result and the log texts.
template <class NameRec, class Rec> struct LoadSteps {
    const char *module;
    const char *kind; // "temperature" or "voltage", for the log
    DWORD handled;    // sensors the bookkeeping covers; a larger count is cut
    int (*location)(DWORD *count, NameRec *names);
    int (*thresholds)(NameRec *names, Rec *records, DWORD count);
    bool (*thresholdsSucceeded)(int result);
    const char *locationFailed; // log lines
    const char *thresholdsFailed;
    int line; // where the log lines stand in the area's source
};

// Prepares the first `handled` records, then the location call (nonzero:
// success), then the threshold call for at most `handled` sensors. 1 on
// success, 0 on failure (logged).
template <class NameRec, class Rec>
int loadTables(const LoadSteps<NameRec, Rec> &steps, NameRec *names, Rec *records, DWORD *SenNum)
{
    prepareRecords(std::span(records, steps.handled));
    if (steps.location(SenNum, names) == 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line, "%s", steps.locationFailed);
        return 0;
    }
    if (*SenNum > steps.handled) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line,
               "%lu %s sensors reported; the first %lu are handled.", static_cast<unsigned long>(*SenNum), steps.kind,
               static_cast<unsigned long>(steps.handled));
        *SenNum = steps.handled;
    }
    if (!steps.thresholdsSucceeded(steps.thresholds(names, records, *SenNum))) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line, "%s", steps.thresholdsFailed);
        return 0;
    }
    return 1;
}

// The sensor names of a name table as the list shows them.
template <class NameRec> std::vector<std::string> sensorNames(const NameRec *names, DWORD count)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < count; ++i)
        out.emplace_back(names[i].SensorName, strnlen(names[i].SensorName, sizeof names[i].SensorName));
    return out;
}

// ---- The area model ----------------------------------------------------------

// What one sensor area fixes: its texts, its service calls and the tests of
// their results, and its list-move rule.
template <class NameRec, class Rec> struct Area {
    const char *tabNameId; // title of the messages
    LoadSteps<NameRec, Rec> load;
    int (*write)(Rec *records, DWORD count);
    bool (*writeSucceeded)(int result);
    Refill refill;
    // Catalogue IDs of the panel's labels: the check box, then the
    // thresholds in row order.
    std::array<const char *, 5> labels;
};

// What is edited: the threshold table of the loaded sensors, as the service
// takes it back (monitor flags, thresholds, change flags, service bytes).
// Two tables are equal when every monitor flag and threshold is.
template <class Rec> struct Values {
    std::vector<Rec> records;

    bool operator==(const Values &o) const
    {
        if (records.size() != o.records.size())
            return false;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].MonitorFlag != o.records[i].MonitorFlag ||
                thresholdsOf(records[i]) != thresholdsOf(o.records[i]))
                return false;
        return true;
    }
};

// The area as loaded: the sensors' names and their records, and the
// load-time copy of the thresholds that decides ChangeFlag. Load reads the
// copy from `values`; a caller that keeps its own copy may point at it.
template <class Rec> struct Loaded {
    std::vector<std::string> names;
    Values<Rec> values;
    std::function<Thresholds(DWORD)> loadTime;
};

// Loads into the caller's tables (names and records, sized as the service
// wants them), then copies what was loaded. The failure is the area's
// "IPMISENSOR_GET_ID" message, after the log line.
template <class NameRec, class Rec>
std::variant<Loaded<Rec>, Message> load(const Area<NameRec, Rec> &area, NameRec *names, Rec *records)
{
    DWORD count = 0;
    if (loadTables(area.load, names, records, &count) == 0)
        return Titled(area.tabNameId, "IPMISENSOR_GET_ID");
    Loaded<Rec> loaded {sensorNames(names, count), {std::vector<Rec>(records, records + count)}, nullptr};
    loaded.loadTime = [copy = loaded.values.records](DWORD i) { return thresholdsOf(copy[i]); };
    return loaded;
}

// The message of a validation fault.
Message faultMessage(const char *tabNameId, Check check);

// The first refusal: a present threshold given the not-present mark (out of
// range, as typed), then the validation of every monitored settable sensor.
template <class NameRec, class Rec>
std::optional<Message> check(const Area<NameRec, Rec> &area, const Loaded<Rec> &loaded, const Values<Rec> &edited)
{
    for (size_t i = 0; i < edited.records.size() && i < loaded.values.records.size(); ++i) {
        const Thresholds was = thresholdsOf(loaded.values.records[i]);
        const Thresholds now = thresholdsOf(edited.records[i]);
        for (size_t k = 0; k < was.size(); ++k)
            if (present(was[k]) && !present(now[k]))
                return faultMessage(area.tabNameId, Check::Range);
    }
    std::vector<Rec> records = edited.records;
    if (auto fault = validateSensors(std::span<Rec>(records), loaded.loadTime))
        return faultMessage(area.tabNameId, fault->check);
    return std::nullopt;
}

// The keys of a sensor area, per sensor named as the list shows it. Values
// are taken as the panel takes them when its list moves on: the box sets the
// monitor flag of a sensor that can be monitored; the thresholds of a
// monitored sensor whose thresholds can be set go through the area's refill
// and take-over rules, so null (an entry that holds no number) leaves them as
// they are. The not-present mark typed for a threshold is kept and refused by
// Check as the panel's OK refuses it; a threshold out of the sensor's limits
// or order likewise. A value equal to the one the key holds changes nothing.
template <class Rec> struct SensorKeys {
    using L = Loaded<Rec>;
    using V = Values<Rec>;
    using Key = keys::Key<L, V>;

    static std::vector<std::string> Names(const L &loaded, const V &v)
    {
        const size_t count = std::min(v.records.size(), loaded.names.size());
        return {loaded.names.begin(), loaded.names.begin() + static_cast<std::ptrdiff_t>(count)};
    }

    static keys::Value GetMonitor(const L &, const V &v, size_t i) { return v.records[i].MonitorFlag == 1; }
    static keys::Value StoredMonitor(const L &, const V &v, size_t i)
    {
        return static_cast<int64_t>(v.records[i].MonitorFlag);
    }
    static std::optional<keys::Refusal> SetMonitor(const keys::Info &, const L &, V &v, size_t i,
                                                   const keys::Value &value)
    {
        Rec &r = v.records[i];
        bool marked = false;
        if (auto refusal = keys::Boolean(value, marked))
            return refusal;
        if (marked && r.MonitorFlag == SOV_IPMI_NOT_PRESENT)
            return keys::BadValue("the sensor cannot be monitored");
        storeMonitorFlag(r, marked ? '*' : ' ');
        return std::nullopt;
    }

    template <size_t K> static keys::Value GetThreshold(const L &, const V &v, size_t i)
    {
        const LONG t = v.records[i].*kThresholdFields<Rec>[K];
        return present(t) ? keys::Value(static_cast<int64_t>(t)) : keys::Value();
    }
    template <size_t K> static keys::Value StoredThreshold(const L &, const V &v, size_t i)
    {
        return static_cast<int64_t>(v.records[i].*kThresholdFields<Rec>[K]);
    }
    template <size_t K, Refill kRefill> static std::optional<keys::Refusal>
    SetThreshold(const keys::Info &, const L &, V &v, size_t i, const keys::Value &value)
    {
        Rec &r = v.records[i];
        std::optional<int32_t> typed;
        if (auto refusal = keys::OptionalInteger(value, typed))
            return refusal;
        LONG &threshold = r.*kThresholdFields<Rec>[K];
        if ((typed && *typed == threshold) || (!typed && !present(threshold)))
            return std::nullopt;
        if (!present(threshold))
            return keys::BadValue("the sensor has no such threshold");
        if (!settable(r))
            return keys::BadValue("the sensor's thresholds cannot be set");
        if (r.MonitorFlag != 1)
            return keys::BadValue("the sensor is not monitored (set its monitor to true first)");
        Typed entries;
        const Thresholds now = thresholdsOf(r);
        for (size_t j = 0; j < entries.size(); ++j)
            entries[j] = now[j];
        entries[K] = typed;
        if (typesNotPresentMark(r, entries)) {
            // Kept as typed: the check refuses it as the panel's OK does.
            threshold = *typed;
            return std::nullopt;
        }
        refillEntries(kRefill, entries, r);
        takeOverEntries(r, entries);
        return std::nullopt;
    }

    template <size_t K, Refill kRefill> static Key Threshold(const char *label)
    {
        return {{.name = kThresholdKeys[K], .kind = keys::Kind::kInteger, .label = label, .nullable = true},
                GetThreshold<K>,
                SetThreshold<K, kRefill>,
                StoredThreshold<K>};
    }

    template <Refill kRefill> static std::array<Key, 5> Fields(const std::array<const char *, 5> &labels)
    {
        return {{{{.name = "monitor", .kind = keys::Kind::kBoolean, .label = labels[0]},
                  GetMonitor,
                  SetMonitor,
                  StoredMonitor},
                 Threshold<0, kRefill>(labels[1]),
                 Threshold<1, kRefill>(labels[2]),
                 Threshold<2, kRefill>(labels[3]),
                 Threshold<3, kRefill>(labels[4])}};
    }
};

// OK's write: the validation (setting the change flags in the edited table,
// where they stay between presses as in the panel's table), then the write of
// the whole table. True once the service took it.
template <class NameRec, class Rec>
bool store(const Area<NameRec, Rec> &area, const Loaded<Rec> &loaded, Values<Rec> &edited, const Notifier &notify)
{
    if (auto fault = validateSensors(std::span<Rec>(edited.records), loaded.loadTime)) {
        notify(faultMessage(area.tabNameId, fault->check));
        return false;
    }
    // With no sensor the service still gets a table, of no records.
    Rec none {};
    Rec *table = edited.records.empty() ? &none : edited.records.data();
    if (area.writeSucceeded(area.write(table, static_cast<DWORD>(edited.records.size()))))
        return true;
    notify(Titled(area.tabNameId, "IPMISENSOR_SET_ID"));
    return false;
}

// An area's model: its four operations over the rules above, with the area's
// fixed parts.
template <class NameRec, class Rec, const Area<NameRec, Rec> &kArea> struct Model {
    using Values = sensors::Values<Rec>;
    using Loaded = sensors::Loaded<Rec>;

    static std::variant<Loaded, Message> Load(NameRec *names, Rec *records) { return load(kArea, names, records); }
    static std::optional<Message> Check(const Loaded &loaded, const Values &edited)
    {
        return check(kArea, loaded, edited);
    }
    static const keys::Table<Loaded, Values> &Keys()
    {
        using Table = SensorKeys<Rec>;
        static const std::array<keys::Key<Loaded, Values>, 5> fields =
            kArea.refill == Refill::FromFirstEmpty ? Table::template Fields<Refill::FromFirstEmpty>(kArea.labels)
                                                   : Table::template Fields<Refill::EmptyOnly>(kArea.labels);
        static const keys::Table<Loaded, Values> table {{},
                                                        {keys::Instances::kSensor, "", "<sensor>"},
                                                        fields,
                                                        Table::Names,
                                                        keys::ValuesOf<Loaded>,
                                                        [](const Loaded &, const Values &, std::string_view) {
                                                            return keys::Reason {N_("no such sensor here"), {}};
                                                        }};
        return table;
    }
    static std::vector<std::string> Changes(const Loaded &loaded, const Values &edited)
    {
        return keys::Changes(Keys(), loaded, edited);
    }
    // What Check refuses is refused first; the change flags the validation
    // sets stay in edited. The front ends store through AreaModel::Store.
    static bool Write(const Loaded &loaded, Values &edited, const Notifier &notify)
    {
        if (auto refusal = Check(loaded, edited)) {
            notify(*refusal);
            return false;
        }
        return store(kArea, loaded, edited, notify);
    }
};

// The model of a sensor area for the front ends: the area's name, and a Load
// that makes the service's tables itself (names and records of the sizes
// the area's service fills).
template <class NameRec, class Rec, const Area<NameRec, Rec> &kArea, size_t kNameRecords, size_t kRecords,
          const char *kAreaName>
struct AreaModel : Model<NameRec, Rec, kArea> {
    using Rules = Model<NameRec, Rec, kArea>;
    using Rules::Load;
    using typename Rules::Loaded;
    using typename Rules::Values;
    static constexpr std::string_view kName = kAreaName;
    static std::variant<Loaded, Message> Load(const keys::Agent &)
    {
        std::vector<NameRec> names(kNameRecords);
        std::vector<Rec> records(kRecords);
        return Load(names.data(), records.data());
    }
    static Values Shown(const Loaded &loaded) { return loaded.values; }
    static bool Store(const Loaded &loaded, Values &edited, const Notifier &notify)
    {
        return audit::RecordedStore<AreaModel>(notify, Rules::Write, loaded, edited);
    }
};

} // namespace settings::sensors
