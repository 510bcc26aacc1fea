#include "settings/raid.h"
#include "settings/audit.h"

#include <memory>

namespace settings::raid {

namespace {

constexpr const char *kTitle = "TITTLE_MYLEX_ID";
constexpr size_t kFuncCallSize = 100; // the failed-call message's buffer
constexpr size_t kMessageSize = 80;   // the interval message's buffer
constexpr const char *kCannotOpen = "Can't open sovraidmon.inf!";

// The deleter carries the release function, so a record goes back through the partner of the
// function that allocated it. unique_ptr does not call it for a null pointer.
struct ReleaseRecord {
    void (*release)(void *);
    void operator()(SOV_MYLEX_DATA *p) const { release(p); }
};

Message RangeMessage() { return Range(kTitle, "MYLEXERR_INTERVAL_ID", MYLEX_CYCLE_MIN, MYLEX_CYCLE_MAX, kMessageSize); }

} // namespace

std::variant<Values, Message> Load(RecordMemory memory)
{
    std::unique_ptr<SOV_MYLEX_DATA, ReleaseRecord> record(
        static_cast<SOV_MYLEX_DATA *>(memory.allocate(1, sizeof(SOV_MYLEX_DATA))), ReleaseRecord {memory.release});
    if (!record)
        return FailedCall("malloc", kFuncCallSize);
    switch (Mylex_ReadThresholdFromFile(record.get())) {
    case MYLEX_READ_FAILED:
        return FailedCall("Mylex_ReadThresholdFromFile", kFuncCallSize);
    case MYLEX_READ_OPEN_FAILED: {
        Message failed;
        failed.fixedText = kCannotOpen;
        return failed;
    }
    default:
        return Values {record->cycle};
    }
}

std::string Model::NotSetUp(const Message &failure)
{
    return failure.fixedText == kCannotOpen
               ? N_("the RAID monitor is not set up on this server (raidsvcsetup -install sets it up)")
               : "";
}

std::optional<Message> Check(const Values &, const Values &edited)
{
    // The service's range is the only answer to a text that is no number.
    if (!edited.interval)
        return RangeMessage();
    return std::nullopt;
}

std::optional<Message> ServiceRefusal(const Values &edited)
{
    if (edited.interval && (*edited.interval < MYLEX_CYCLE_MIN || *edited.interval > MYLEX_CYCLE_MAX))
        return RangeMessage();
    return std::nullopt;
}

namespace {

const keys::Key<Values, Values> kKeys[] = {
    keys::EntryKey<Values, &Values::interval>("interval", "CPU_SAMPLE_ID", MYLEX_CYCLE_MIN, MYLEX_CYCLE_MAX)};

const keys::Table<Values, Values> kTable {kKeys, {}, {}, nullptr, keys::Same<Values>};

} // namespace

const keys::Table<Values, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return StoreChanged(loaded, edited, notify, Check, [&] {
        switch (ResetMylexService(*edited.interval)) {
        case MYLEX_RESET_RANGE:
            notify(RangeMessage());
            return false;
        case MYLEX_RESET_WRITE:
            notify(Titled(kTitle, "STORERR_WRITE_ID"));
            return false;
        case MYLEX_RESET_DAEMON:
            notify(Titled(kTitle, "STORERR_DAEMON_ID"));
            return false;
        default:
            return true;
        }
    });
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::raid
