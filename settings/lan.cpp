#include "settings/lan.h"
#include "settings/audit.h"

namespace settings::lan {

namespace {

constexpr const char *kTitle = "TITTLE_LAN_ID";
constexpr size_t kMessageSize = 80; // each range message's buffer

} // namespace

Values ValuesOf(const SOV_LAN_DATA &data) { return {data.interval, data.hwError, data.retry, data.abort}; }

std::variant<Values, Message> Load()
{
    SOV_LAN_DATA data {};
    // Only a result of 1 counts as a failure. The record starts zeroed, so a field the call leaves
    // unwritten reads as 0.
    if (GetLanDataFromRegistry(&data) == 1) {
        Message failed;
        failed.fixedText = "Open Registry Failed!";
        return failed;
    }
    return ValuesOf(data);
}

std::vector<Message> Refusals(const Values &edited)
{
    for (const auto *value : {&edited.interval, &edited.hardwareError, &edited.retry, &edited.abort})
        if (!*value)
            return {Titled(kTitle, "INPUT_NULL_ID")};
    const SOV_LAN_DATA record {*edited.interval, *edited.hardwareError, *edited.retry, *edited.abort};
    const int bits = TestInputLanParameter(&record);
    std::vector<Message> out;
    // The result is a bit mask, so one call can reject several fields: with the interval and retry
    // bits set, two messages come out, interval first.
    for (const RangeText &r : kRangeTexts)
        if (bits & r.bit)
            out.push_back(Range(kTitle, r.id, r.lower, r.upper, kMessageSize));
    return out;
}

std::optional<Message> Check(const Values &, const Values &edited)
{
    std::vector<Message> refusals = Refusals(edited);
    if (refusals.empty())
        return std::nullopt;
    return refusals.front();
}

namespace {

const keys::Key<Values, Values> kKeys[] = {
    keys::EntryKey<Values, &Values::interval>("interval", "CPU_SAMPLE_ID", LAN_INTERVAL_MIN, LAN_INTERVAL_MAX),
    keys::EntryKey<Values, &Values::hardwareError>("hardware_error", "LAN_HW_ID", LAN_HW_MIN, LAN_HW_MAX),
    keys::EntryKey<Values, &Values::retry>("retry", "LAN_RETRY_ID", LAN_RETRY_MIN, LAN_RETRY_MAX),
    keys::EntryKey<Values, &Values::abort>("abort", "LAN_ABORT_ID", LAN_ABORT_MIN, LAN_ABORT_MAX),
};

const keys::Table<Values, Values> kTable {kKeys, {}, {}, nullptr, keys::Same<Values>};

} // namespace

const keys::Table<Values, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &, const Values &edited, const Notifier &notify)
{
    const std::vector<Message> refusals = Refusals(edited);
    for (const Message &m : refusals)
        notify(m);
    if (!refusals.empty())
        return false;
    const SOV_LAN_DATA record {*edited.interval, *edited.hardwareError, *edited.retry, *edited.abort};
    return PutLanThreshold(&record) != 0;
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::lan
