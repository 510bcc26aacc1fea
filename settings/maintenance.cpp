#include "settings/maintenance.h"
#include "settings/audit.h"

#include "agentlib/oflmu.h"

namespace settings::maintenance {

namespace {

constexpr size_t kFuncCallSize = 100; // the message buffer of a failed call

bool Request(LONG first, LONG second, const Notifier &notify)
{
    // Zero means success here, while GetUtlBootMode in Load answers zero on failure.
    if (OFLMUSetMode(first, second) == 0)
        return true;
    notify(Titled("TITTLE_OFLMU_ID", "OFLMUERR_SET_ID"));
    return false;
}

} // namespace

bool NextBootOf(int32_t bootMode) { return bootMode == OFLMU_BOOT_UTILITY; }

std::variant<Loaded, Message> Load()
{
    Loaded loaded;
    const LONG status = GetInstallStatus();
    if (status == OFLMU_STATUS_UNREADABLE)
        return FailedCall("GetInstallStatus", kFuncCallSize);
    loaded.installed = status != OFLMU_NOT_INSTALLED;
    // The boot mode is read even when the utility is not installed, so a failure here fails Load
    // in that case too.
    LONG bootMode = 0;
    if (GetUtlBootMode(&bootMode) == 0)
        return Titled("TITTLE_OFLMU_ID", "OFLMUERR_GET_ID");
    loaded.values.nextBoot = NextBootOf(bootMode);
    return loaded;
}

std::optional<Message> Check(const Loaded &, const Values &) { return std::nullopt; }

namespace {

std::optional<keys::Refusal> SetNextBoot(const keys::Info &, const Loaded &l, Values &v, size_t,
                                         const keys::Value &value)
{
    bool nextBoot = v.nextBoot;
    if (auto refusal = keys::Boolean(value, nextBoot))
        return refusal;
    if (!l.installed && nextBoot != v.nextBoot)
        return keys::BadValue("the off-line maintenance utility is not installed");
    v.nextBoot = nextBoot;
    return std::nullopt;
}

bool NextBootWritten(const Loaded &l, const Values &, size_t) { return l.installed; }

const keys::Key<Loaded, Values> kKeys[] = {
    {{.name = "next_boot", .kind = keys::Kind::kBoolean, .label = "OFLMU_CHECK1_ID"},
     &keys::Field<&Values::nextBoot>::Get<Loaded>,
     SetNextBoot,
     nullptr,
     NextBootWritten},
};

const keys::Table<Loaded, Values> kTable {kKeys, {}, {}, nullptr, keys::ValuesOf<Loaded>};

} // namespace

const keys::Table<Loaded, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    if (!loaded.installed)
        return true;
    if (edited.nextBoot)
        return Request(OFLMU_MODE_NEXT_BOOT_FIRST, 1, notify);
    return Request(OFLMU_MODE_OFF_FIRST, 0, notify);
}

} // namespace

bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

bool RequestRebootNow(const Notifier &notify) { return Request(OFLMU_MODE_REBOOT_NOW_FIRST, 1, notify); }

} // namespace settings::maintenance
