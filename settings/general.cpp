#include "settings/general.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace settings::general {

namespace {

constexpr const char *kDefaultCommunity = "public";
constexpr size_t kFuncCallSize = 100; // the failed-call message's buffer
constexpr const char *kNotContained = "The current community name isn't contained in snmpd.conf.";

// Copies a name into a record's field, always NUL-terminated.
void setName(SOV_COMMUNITY &record, std::string_view name)
{
    // Clearing the field first removes any longer earlier name and supplies the NUL after at most
    // size - 1 copied bytes.
    std::memset(record.name, 0, sizeof record.name);
    std::memcpy(record.name, name.data(), std::min(name.size(), sizeof record.name - 1));
}

std::string_view nameOf(const SOV_COMMUNITY &record) { return {record.name, strnlen(record.name, sizeof record.name)}; }

Message NoMemory()
{
    SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "general_ipmi", __LINE__, "System malloc failed!");
    return FailedCall("malloc", kFuncCallSize);
}

// Whether the entry at the position is one the configuration defines: any
// entry but the agent's own one added in front.
bool Offered(const Loaded &loaded, long position)
{
    if (position < 0 || static_cast<size_t>(position) >= loaded.communities.size())
        return false;
    return !(loaded.added && position == 0);
}

} // namespace

SOV_SNMP_FLAGS FlagsShown(SOV_SNMP_FLAGS stored)
{
    if (stored.enable == 0)
        stored.permit = 0;
    return stored;
}

// permit is forced to 0 while enable is off, whatever the values hold, so the pair of flags is
// consistent on every write.
SOV_SNMP_FLAGS FlagsOf(const Values &values) { return {values.enable ? 1 : 0, values.enable && values.permit ? 1 : 0}; }

std::string RackIdOf(std::string_view entry)
{
    // Never half a character: an entry that ends in one cannot be edited.
    return CutAtCharacter(std::string(entry), SOV_RACK_ID_SIZE);
}

std::string WithoutBrokenTail(std::string text)
{
    // Back over the continuation bytes (10xxxxxx) of the last character.
    size_t lead = text.size();
    // A UTF-8 character has at most three continuation bytes, so the walk back stops after three.
    // For "ab" followed by E2 82, lead goes from 4 to 3, just behind the lead byte E2.
    while (lead > 0 && text.size() - lead < 3 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0) == 0x80)
        --lead;
    // Empty text, or up to three continuation bytes with no lead byte, comes back unchanged.
    if (lead == 0)
        return text;
    --lead;
    const auto first = static_cast<unsigned char>(text[lead]);
    // The lead byte's high bits give the length the character needs; any other byte counts as
    // complete. E2 needs three bytes but only two remain in the example, so the text is cut to
    // "ab".
    const size_t length = (first & 0xE0) == 0xC0 ? 2 : (first & 0xF0) == 0xE0 ? 3 : (first & 0xF8) == 0xF0 ? 4 : 1;
    if (text.size() - lead < length)
        text.resize(lead);
    return text;
}

bool AddInFront(CommunityList &list, const char *name)
{
    // From the C library's heap: FreeCommnityStruct frees it with the rest.
    auto *record = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
    if (record == nullptr)
        return false;
    setName(*record, name != nullptr ? name : "");
    record->index = 0;
    record->next = list.head;
    // The old records are renumbered before the new one becomes the head, so it keeps index 0
    // while 0, 1 become 1, 2.
    for (SOV_COMMUNITY *r = list.head; r != nullptr; r = r->next)
        r->index += 1;
    list.head = record;
    return true;
}

std::vector<std::string> NamesOf(const SOV_COMMUNITY *head)
{
    std::vector<std::string> names;
    for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next)
        names.emplace_back(nameOf(*r));
    return names;
}

std::string ChosenName(const std::vector<std::string> &communities, long position)
{
    // The negative test must come first, because the cast would turn a negative position into a
    // huge one.
    if (position < 0 || static_cast<size_t>(position) >= communities.size())
        return kDefaultCommunity;
    return communities[static_cast<size_t>(position)];
}

long PositionOf(const std::vector<std::string> &communities, std::string_view name)
{
    const auto found = std::find(communities.begin(), communities.end(), name);
    return found == communities.end() ? -1 : static_cast<long>(found - communities.begin());
}

std::variant<Loaded, Message> Load()
{
    Loaded loaded;
    std::array<char, SOV_RACK_ID_SIZE> rackId {};
    if (GetCurrentRackId(rackId.data()) == 1)
        return ErrorText("HWERR_OPEN_ID");
    // The service fills what it reads; the buffer always ends in a NUL.
    rackId.back() = '\0';
    // A rack ID cut by bytes where it was stored opens with its whole
    // characters, so the entry can be edited and OK stores it mended.
    loaded.values.rackId = WithoutBrokenTail(rackId.data());

    SOV_SNMP_FLAGS flags {0, 0};
    if (GetSnmpFlagsfromReg(&flags) == 1)
        return ErrorText("HWERR_OPEN_ID");
    flags = FlagsShown(flags);
    loaded.values.enable = flags.enable != 0;
    loaded.values.permit = flags.permit != 0;

    CommunityList list;
    auto *first = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
    if (first == nullptr)
        return NoMemory();
    first->next = nullptr;
    list.head = first;
    if (GetCommunityNamefromConf(first) == 0) {
        setName(*first, kDefaultCommunity);
        first->index = 0;
    }

    std::array<char, SOV_COMMUNITY_NAME_SIZE> current {};
    if (GetCommunityNamefromReg(current.data()) == 1)
        return ErrorText("HWERR_OPEN_ID");
    current.back() = '\0';

    LONG position = 0;
    if (TestCurrentSameasBefore(current.data(), list.head, &position) != 0) {
        if (!AddInFront(list, current.data()))
            return NoMemory();
        position = 0;
        loaded.added = true;
    }
    loaded.communities = NamesOf(list.head);
    loaded.values.community = ChosenName(loaded.communities, position);
    loaded.values.position = position;
    return loaded;
}

std::optional<Message> Check(const Loaded &loaded, const Values &edited)
{
    if (!edited.enable || Offered(loaded, edited.position))
        return std::nullopt;
    Message refused = Titled("TITTLE_GENERAL_ID", "");
    refused.fixedText = kNotContained;
    return refused;
}

namespace {

using Key = keys::Key<Loaded, Values>;

keys::Value StoredEnable(const Loaded &, const Values &v, size_t) { return FlagsOf(v).enable != 0; }
keys::Value StoredPermit(const Loaded &, const Values &v, size_t) { return FlagsOf(v).permit != 0; }
// A name is judged at its first entry in the panel's list.
std::optional<keys::Refusal> SetCommunity(const keys::Info &, const Loaded &loaded, Values &v, size_t,
                                          const keys::Value &value)
{
    auto refusal = keys::Text(value, v.community);
    v.position = PositionOf(loaded.communities, v.community);
    return refusal;
}

// With SNMP disabled the community is not written, nor permission given.
bool CommunityWritten(const Loaded &, const Values &v, size_t) { return v.enable; }
constexpr const char *kOnlyWithSnmp = N_("stored only while SNMP is enabled: set general snmp.enable=true too");
keys::Reason CommunityUnstored(const Loaded &, const Values &v, size_t)
{
    return v.enable ? keys::Reason() : keys::Reason {kOnlyWithSnmp, {}};
}
keys::Reason PermitUnstored(const Loaded &, const Values &v, size_t)
{
    return v.permit && !v.enable ? keys::Reason {kOnlyWithSnmp, {}} : keys::Reason();
}
keys::Value StoredRackId(const Loaded &, const Values &v, size_t) { return RackIdOf(v.rackId); }

const Key kKeys[] = {
    {{.name = "snmp.enable", .kind = keys::Kind::kBoolean, .label = "GENERAL_ENABLE_ID"},
     &keys::Field<&Values::enable>::Get<Loaded>,
     &keys::Field<&Values::enable>::Set<Loaded>,
     StoredEnable},
    {{.name = "snmp.permit", .kind = keys::Kind::kBoolean, .label = "GENERAL_PERMIT_ID"},
     &keys::Field<&Values::permit>::Get<Loaded>,
     &keys::Field<&Values::permit>::Set<Loaded>,
     StoredPermit,
     nullptr,
     PermitUnstored},
    {{.name = "snmp.community",
      .kind = keys::Kind::kSecret,
      .label = "GENERAL_SNMPC_ID",
      .bytes = SOV_COMMUNITY_NAME_SIZE - 1},
     &keys::Field<&Values::community>::Get<Loaded>,
     SetCommunity,
     nullptr,
     CommunityWritten,
     CommunityUnstored},
    {{.name = "rack_id", .kind = keys::Kind::kText, .label = "GENERAL_RACK_ID", .bytes = SOV_RACK_ID_SIZE - 1},
     &keys::Field<&Values::rackId>::Get<Loaded>,
     &keys::Field<&Values::rackId>::Set<Loaded>,
     StoredRackId},
};

const keys::Table<Loaded, Values> kTable {kKeys, {}, {}, nullptr, keys::ValuesOf<Loaded>};

} // namespace

const keys::Table<Loaded, Values> &Keys() { return kTable; }

namespace {

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    const std::string rackId = RackIdOf(edited.rackId);
    if (ApplyRackmount(rackId.c_str()) == 1)
        notify(ErrorText("HWERR_OPEN_ID"));

    const SOV_SNMP_FLAGS flags = FlagsOf(edited);
    if (SetSnmpFlagstoReg(&flags) == 1)
        notify(ErrorText("HWERR_OPEN_ID"));

    // The choice is judged only now: a refused one leaves the rack ID and the
    // flags written.
    if (Refused(Check(loaded, edited), notify))
        return false;
    if (!edited.enable)
        return true;
    if (SetCommunityNametoReg(edited.community.c_str()) == 1)
        notify(ErrorText("HWERR_OPEN_ID"));
    return true;
}

} // namespace

bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::general
