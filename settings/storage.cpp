#include "settings/storage.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace settings::storage {

namespace {

constexpr const char *kTitleId = "TITTLE_STORAGE_ID";

// The tables the service reads and writes.
struct Tables {
    SOV_STORAGE_NAME HD[SOV_STORAGE_MAX_DEVICES];
    SOV_STORAGE_THRESHOLD value[SOV_STORAGE_MAX_DEVICES];
};

// Any flag other than SOV_STORAGE_MONITORED reads as not monitored, so RecordOf writes back one of
// just two flag values.
Kind KindOf(const SOV_STORAGE_KIND &k) { return {k.enable == SOV_STORAGE_MONITORED, k.fatal, k.warning}; }

} // namespace

std::array<Kind, SOV_STORAGE_KIND_COUNT> KindsOf(const SOV_STORAGE_THRESHOLD &record)
{
    std::array<Kind, SOV_STORAGE_KIND_COUNT> out;
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = KindOf(record.kind[i]);
    return out;
}

SOV_STORAGE_THRESHOLD RecordOf(const std::array<Kind, SOV_STORAGE_KIND_COUNT> &kinds)
{
    SOV_STORAGE_THRESHOLD out {};
    // The inner braces fill SOV_STORAGE_KIND by position (fatal, warning, enable), while Kind
    // begins with the flag; a change of field order in either struct has to be followed here.
    for (size_t i = 0; i < kinds.size(); ++i)
        out.kind[i] = {kinds[i].fatal, kinds[i].warning,
                       kinds[i].monitored ? SOV_STORAGE_MONITORED : SOV_STORAGE_NOT_MONITORED};
    return out;
}

bool StorageReadTables(LONG &interval, LONG &count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value)
{
    // The first name reads as empty when the service succeeds without writing one.
    HD[0][0] = '\0';
    bool read = ReadThresholdFromFile(&interval, &count, HD, value) != 0;
    // A count the tables cannot hold is a fault of the service: nothing is
    // read past them.
    if (read && (count < 0 || count > SOV_STORAGE_MAX_DEVICES)) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "storage", __LINE__, "Storage device count %d out of range.", count);
        read = false;
    }
    // Both kinds of failure end here. The interval and the thresholds are not reset, so a caller
    // must not use them after false.
    if (!read) {
        count = 0;
        std::memset(HD[0], 0, SOV_STORAGE_NAME_SIZE);
        std::strcpy(HD[0], "none");
    }
    return read;
}

std::variant<Values, Message> Load()
{
    auto tables = std::make_unique<Tables>();
    LONG interval = 0;
    LONG count = 0;
    if (!StorageReadTables(interval, count, tables->HD, tables->value))
        return Titled(kTitleId, "STORERR_NONESEL_ID");
    Values out;
    out.interval = interval;
    // A name that fills its whole field has no terminator, hence the bounded length.
    for (LONG i = 0; i < count; ++i)
        out.devices.push_back(
            {std::string(tables->HD[i], strnlen(tables->HD[i], SOV_STORAGE_NAME_SIZE)), KindsOf(tables->value[i])});
    return out;
}

bool IntervalAccepted(std::optional<int32_t> interval)
{
    return interval && *interval >= kIntervalMin && *interval <= kIntervalMax;
}

int check_threshold(const SOV_STORAGE_THRESHOLD &device)
{
    // Equal numbers fail: 5 and 5 is refused, 1 and 0 passes. A kind left at 0 and 0 therefore
    // makes the device invalid even when it is not monitored.
    for (const SOV_STORAGE_KIND &k : device.kind)
        if (!(k.fatal > k.warning && k.warning >= 0))
            return -1;
    return 0;
}

int threshold_changed(SOV_STORAGE_THRESHOLD &working, const SOV_STORAGE_THRESHOLD &stored)
{
    int changed = 0;
    // The loop does not stop at the first difference, because later unmonitored kinds still need
    // their thresholds restored in the working copy.
    for (int i = 0; i < SOV_STORAGE_KIND_COUNT; ++i) {
        SOV_STORAGE_KIND &w = working.kind[i];
        const SOV_STORAGE_KIND &s = stored.kind[i];
        // A kind that is not monitored keeps its stored thresholds.
        if (w.enable == SOV_STORAGE_NOT_MONITORED) {
            // With 10 and 5 stored and 20 and 8 in the working copy, clearing the box brings back
            // 10 and 5; only the flag can then count as a change.
            w.fatal = s.fatal;
            w.warning = s.warning;
        }
        if (w.fatal != s.fatal || w.warning != s.warning || w.enable != s.enable)
            changed = 1;
    }
    return changed;
}

// Nothing is judged here: a pair such as fatal 3, warning 7 stays in the working copy until
// SubPanelOk checks all the kinds together.
void KeepKind(SOV_STORAGE_KIND &working, const SOV_STORAGE_KIND &stored, bool ticked, std::optional<int32_t> fatal,
              std::optional<int32_t> warning)
{
    if (ticked) {
        // An entry that holds no number is refilled from the stored table,
        // not from the working copy, and that value is kept.
        working.fatal = fatal.value_or(stored.fatal);
        working.warning = warning.value_or(stored.warning);
    }
    working.enable = ticked ? SOV_STORAGE_MONITORED : SOV_STORAGE_NOT_MONITORED;
}

SubPanelVerdict SubPanelOk(SOV_STORAGE_THRESHOLD &working, SOV_STORAGE_THRESHOLD &stored, int kind, bool ticked,
                           std::optional<int32_t> fatal, std::optional<int32_t> warning)
{
    if (kind < 0 || kind >= SOV_STORAGE_KIND_COUNT)
        return {SubPanelResult::kInvalid, 0};
    // Tested before the working copy is touched, so a refused entry leaves both copies as they
    // were.
    if (ticked && (!fatal || !warning))
        return {SubPanelResult::kEmptyEntry, 0};
    SOV_STORAGE_KIND &shown = working.kind[kind];
    if (ticked) {
        shown.fatal = *fatal;
        shown.warning = *warning;
    }
    shown.enable = ticked ? SOV_STORAGE_MONITORED : SOV_STORAGE_NOT_MONITORED;
    // This has to come before the validity check, since it restores the thresholds of unmonitored
    // kinds: a bad pair of 3 and 7 in a kind since cleared is judged by its stored numbers. It
    // also has to come before the copy into stored, after which no difference would be left to
    // find.
    const int changed = threshold_changed(working, stored);
    // A refusal leaves the edits in the working copy, so they can be corrected and tried again.
    if (check_threshold(working) != 0)
        return {SubPanelResult::kInvalid, changed};
    stored = working;
    return {SubPanelResult::kStored, changed};
}

std::optional<Message> SubPanelMessage(SubPanelResult result)
{
    if (result == SubPanelResult::kEmptyEntry) {
        Message m;
        m.titleId = kTitleId;
        m.fixedText = "You must input a number!";
        return m;
    }
    // The message's two numbers are passed as ever; the catalogue text
    // states the rule the check applies.
    if (result == SubPanelResult::kInvalid)
        return Range(kTitleId, "TEMPERR_THRESHOLD_ID", 1, 3600);
    return std::nullopt;
}

std::optional<Message> ServiceMessage(int result)
{
    if (result == SOV_STORAGE_ERR_MONITOR)
        return Titled(kTitleId, "STORERR_DAEMON_ID");
    if (result == SOV_STORAGE_ERR_WRITE)
        return Titled(kTitleId, "STORERR_WRITE_ID");
    return std::nullopt;
}

std::optional<Message> Check(const Values &loaded, const Values &edited)
{
    // A device is judged when it is edited; what the service holds is
    // written back as it is.
    for (size_t i = 0; i < edited.devices.size(); ++i) {
        const Device &d = edited.devices[i];
        // Devices are matched by position, and one beyond the loaded list counts as edited. The
        // name takes part in the comparison too.
        const bool changed = i >= loaded.devices.size() || loaded.devices[i] != d;
        if (changed && check_threshold(RecordOf(d.kinds)) != 0)
            return SubPanelMessage(SubPanelResult::kInvalid);
    }
    // Unlike the devices, the interval is judged even when it is unchanged.
    if (!IntervalAccepted(edited.interval))
        return Range(kTitleId, "STORERR_INTERVAL_ID", kIntervalMin, kIntervalMax);
    return std::nullopt;
}

namespace {

using Key = keys::Key<Opened, Values>;

std::vector<std::string> DeviceNames(const Opened &, const Values &v)
{
    std::vector<std::string> names;
    names.reserve(v.devices.size());
    for (const Device &d : v.devices)
        names.push_back(d.name);
    return names;
}

enum class KindField { kMonitor, kFatal, kWarning };

// The sub-panel's OK with the kind shown, for one value given: what it
// refuses stays in the working copy, and Check gives the sub-panel's message.
std::optional<keys::Refusal> EditKind(const Opened &opened, Values &v, size_t d, size_t k, KindField field,
                                      const keys::Value &value)
{
    Device &device = v.devices[d];
    const Kind &now = device.kinds[k];
    bool ticked = now.monitored;
    int32_t fatal = now.fatal;
    int32_t warning = now.warning;
    if (field == KindField::kMonitor) {
        if (auto refusal = keys::Boolean(value, ticked))
            return refusal;
    } else {
        int32_t &taken = field == KindField::kFatal ? fatal : warning;
        const int32_t was = taken;
        if (auto refusal = keys::Integer(value, taken))
            return refusal;
        // The sub-panel's entries of a kind that is not monitored are
        // disabled.
        if (!ticked && taken != was)
            return keys::BadValue("the error kind is not monitored (set its monitor to true first)");
    }
    if (!opened.subPanel && (ticked != now.monitored || fatal != now.fatal || warning != now.warning))
        return keys::BadValue("a device's thresholds are edited beside a 3.8 agent only");
    SOV_STORAGE_THRESHOLD working = RecordOf(device.kinds);
    SOV_STORAGE_THRESHOLD stored = RecordOf(opened.values.devices[d].kinds);
    SubPanelOk(working, stored, static_cast<int>(k), ticked, fatal, warning);
    device.kinds = KindsOf(working);
    return std::nullopt;
}

template <size_t K, KindField F> struct KindKey {
    static keys::Value Get(const Opened &, const Values &v, size_t d)
    {
        const Kind &kind = v.devices[d].kinds[K];
        if constexpr (F == KindField::kMonitor)
            return kind.monitored;
        else
            return static_cast<int64_t>(F == KindField::kFatal ? kind.fatal : kind.warning);
    }
    static std::optional<keys::Refusal> Set(const keys::Info &, const Opened &o, Values &v, size_t d,
                                            const keys::Value &value)
    {
        return EditKind(o, v, d, K, F, value);
    }
    // A kind that is not monitored keeps its stored thresholds.
    static bool Written(const Opened &, const Values &v, size_t d)
    {
        return F == KindField::kMonitor || v.devices[d].kinds[K].monitored;
    }
};

// The kinds' label IDs and their fields' names, in the table's kind order.
constexpr const char *kKindLabels[] = {"STOGSUB_RECOERR_ID", "STOGSUB_NRERR_ID", "STOGSUB_MEDERR_ID",
                                       "STOGSUB_HWERR_ID"};
constexpr const char *kFieldNames[][3] = {
    {"recovered.monitor", "recovered.fatal", "recovered.warning"},
    {"not_ready.monitor", "not_ready.fatal", "not_ready.warning"},
    {"medium.monitor", "medium.fatal", "medium.warning"},
    {"hardware.monitor", "hardware.fatal", "hardware.warning"},
};

template <size_t K, KindField F> constexpr Key KindFieldKey(keys::Kind kind, const char *label)
{
    return {{.name = kFieldNames[K][static_cast<size_t>(F)], .kind = kind, .label = label, .qualifier = kKindLabels[K]},
            KindKey<K, F>::Get,
            KindKey<K, F>::Set,
            nullptr,
            KindKey<K, F>::Written};
}

template <size_t K> constexpr std::array<Key, 3> KindKeys()
{
    return {{
        KindFieldKey<K, KindField::kMonitor>(keys::Kind::kBoolean, "STOGSUB_ENABLE_ID"),
        KindFieldKey<K, KindField::kFatal>(keys::Kind::kInteger, "FILE_FATAL_ID"),
        KindFieldKey<K, KindField::kWarning>(keys::Kind::kInteger, "FILE_WARNING_ID"),
    }};
}

template <size_t... K> constexpr auto AllKindKeys(std::index_sequence<K...>)
{
    std::array<Key, 3 * sizeof...(K)> out {};
    size_t at = 0;
    for (const auto &three : {KindKeys<K>()...})
        for (const Key &key : three)
            out[at++] = key;
    return out;
}

const auto kFields = AllKindKeys(std::make_index_sequence<SOV_STORAGE_KIND_COUNT>());

const Key kKeys[] = {
    keys::EntryKey<Opened, &Values::interval>("interval", "CPU_SAMPLE_ID", kIntervalMin, kIntervalMax)};

keys::Reason NoSuchDevice(const Opened &, const Values &, std::string_view) { return {N_("no such device here"), {}}; }

const keys::Table<Opened, Values> kTable {
    kKeys,       {keys::Instances::kDevice, "devices.", "<device>"}, kFields, DeviceNames, keys::ValuesOf<Opened>,
    NoSuchDevice};

} // namespace

const keys::Table<Opened, Values> &Keys() { return kTable; }

std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(kTable, Opened {loaded, false}, edited);
}

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &loaded, const Values &edited, bool edits, const Notifier &notify)
{
    if (auto refusal = Check(loaded, edited)) {
        notify(*refusal);
        return false;
    }
    if (!edits && Changes(loaded, edited).empty() && edited.devices.size() == loaded.devices.size())
        return true;
    auto tables = std::make_unique<Tables>();
    const size_t count = std::min<size_t>(edited.devices.size(), SOV_STORAGE_MAX_DEVICES);
    for (size_t i = 0; i < count; ++i) {
        const std::string &name = edited.devices[i].name;
        std::memset(tables->HD[i], 0, SOV_STORAGE_NAME_SIZE);
        std::memcpy(tables->HD[i], name.data(), std::min<size_t>(name.size(), SOV_STORAGE_NAME_SIZE));
        tables->value[i] = RecordOf(edited.devices[i].kinds);
    }
    const int result = WriteThreshold(*edited.interval, static_cast<LONG>(count), tables->HD, tables->value);
    if (auto failure = ServiceMessage(result)) {
        notify(*failure);
        return false;
    }
    return true;
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify, bool edits)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited, edits);
}

} // namespace settings::storage
