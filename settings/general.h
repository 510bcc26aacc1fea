// Agent-wide settings: the two SNMP flags, the SNMP community the agent uses
// (one of those the SNMP daemon's configuration defines) and the server's
// rack ID, through the SNMP and rack settings service. The community is a
// secret: nothing here logs it. Its keys are the table Keys() gives.
//
// The two front ends differ on purpose at OK: the console writes the rack ID
// and the flags first and only then judges the community, so a refused
// community leaves them written (the next OK writes them again); sovmonctl
// judges the whole document first (Check) and writes nothing when it is
// refused.
#pragma once

#include "agentlib/snmp_rack.h"
#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace settings::general {

struct Values {
    bool enable = false;
    bool permit = false;   // written only together with enable
    std::string community; // the chosen community's name
    // The chosen entry's position in Loaded::communities (the community is the
    // name there); -1 when no entry has the name (only the command line can
    // name one). What Check judges.
    long position = -1;
    std::string rackId; // as typed; Store cuts it to what the service keeps

    bool operator==(const Values &) const = default;
};

// What the panel opens with.
struct Loaded {
    Values values;
    // The communities offered, in list order: those the configuration defines
    // ("public" alone when it defines none), the agent's own first when the
    // configuration lacks it (added). The list's keys are the positions.
    std::vector<std::string> communities;
    bool added = false;
};

// Owns a community list: FreeCommnityStruct frees it on every way out, the
// records the service linked and those added here alike.
class CommunityList {
public:
    CommunityList() = default;
    ~CommunityList() { FreeCommnityStruct(&head); }
    CommunityList(const CommunityList &) = delete;
    CommunityList &operator=(const CommunityList &) = delete;

    SOV_COMMUNITY *head = nullptr;
};

// The flags as the panel shows them: permit is never set while enable is
// clear.
SOV_SNMP_FLAGS FlagsShown(SOV_SNMP_FLAGS stored);
// The flags written for the values.
SOV_SNMP_FLAGS FlagsOf(const Values &values);
// The rack ID stored for what the entry holds: as much of it as fits 255
// bytes, cut after the last whole UTF-8 character.
std::string RackIdOf(std::string_view entry);
// The text without an incomplete UTF-8 character at its end (what a cut by
// bytes leaves).
std::string WithoutBrokenTail(std::string text);

// Puts a record of the name in front of the list and renumbers the records
// after it, so that index stays equal to position. false (nothing changed)
// when memory runs out.
bool AddInFront(CommunityList &list, const char *name);
// The names of the list, in list order (a record's index is its position).
std::vector<std::string> NamesOf(const SOV_COMMUNITY *head);
// The name at a list position; "public" when no entry has it.
std::string ChosenName(const std::vector<std::string> &communities, long position);
// The position of the first entry that has the name; -1 when none has it.
long PositionOf(const std::vector<std::string> &communities, std::string_view name);

// Reads the rack ID, the flags (permit cleared when enable is), the
// configured communities and the agent's own one, put in front of the list
// when the configuration lacks it. A failed read answers "HWERR_OPEN_ID"; a
// community record that cannot be had is logged and answers "FUNC_CALL_ERR"
// with "malloc"; both titled "Error".
std::variant<Loaded, Message> Load();

// With SNMP enabled, the chosen entry is judged by its position: the first
// entry when it is the agent's own one put in front of the list (added), or
// no entry at all, is refused with "The current community name isn't
// contained in snmpd.conf." titled "TITTLE_GENERAL_ID". The name itself is
// not looked up: the agent's own community stays refused at position 0 even
// when the configuration lists the same name further down.
std::optional<Message> Check(const Loaded &loaded, const Values &edited);
// The keys, in the panel's order: the flags as written (permit only with
// enable), the community only with SNMP enabled, the rack ID as stored.
const keys::Table<Loaded, Values> &Keys();
// What OK writes differently from what was read.
inline std::vector<std::string> Changes(const Loaded &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}
// OK, as the console runs it: the rack ID and the flags are written, then the
// community is judged (Check); a refusal goes to notify and the community is
// not written (false: the panel stays open; the next OK writes the rack ID
// and the flags again). Otherwise, with SNMP enabled, the community is
// written. Each failed write gets "HWERR_OPEN_ID" titled "Error" and the
// later writes still happen. True. (sovmonctl asks Check before it stores,
// so a refused document writes nothing there.)
bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Loaded, Values, general::Load, general::Check, general::Store, general::Keys> {
    static constexpr std::string_view kName = "general";
};

} // namespace settings::general
