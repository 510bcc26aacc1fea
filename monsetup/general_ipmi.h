// General panel: what the panel decides, in plain functions over the SNMP and
// rack records. general_ipmi.cpp puts them on the screen; GeneralPanel
// (panels.h) is the entry point.
#pragma once

#include "snmp_rack.h"

#include <array>
#include <functional>
#include <newt.h>
#include <string>
#include <string_view>
#include <vector>

// Owns a community list: FreeCommnityStruct frees it on every way out, the
// records the service linked and those the panel added alike.
class CommunityList {
public:
    CommunityList() = default;
    ~CommunityList() { FreeCommnityStruct(&head); }
    CommunityList(const CommunityList &) = delete;
    CommunityList &operator=(const CommunityList &) = delete;

    SOV_COMMUNITY *head = nullptr;
};

// The flags as the panel shows them: permit is never ticked while enable is
// clear.
SOV_SNMP_FLAGS GeneralFlagsShown(SOV_SNMP_FLAGS stored);
// The flags that the two check marks stand for ('*' ticked).
SOV_SNMP_FLAGS GeneralFlagsOf(char enableMark, char permitMark);
// The rack ID stored for what the entry holds: its first 255 characters.
std::string GeneralRackIdOf(std::string_view entry);

// Puts a record of the name in front of the list and renumbers the records
// after it, so that index stays equal to position. false (nothing changed)
// when memory runs out.
bool GeneralAddInFront(CommunityList &list, const char *name);
// The names of the list with their indexes, in list order.
std::vector<std::pair<long, std::string>> GeneralListRows(const SOV_COMMUNITY *head);
// The name of the record whose index is position; "public" when none has it.
std::string GeneralChosenName(const SOV_COMMUNITY *head, long position);

// What the panel shows when it opens.
struct GeneralSettings {
    std::array<char, SOV_RACK_ID_SIZE> rackId {};
    SOV_SNMP_FLAGS flags {0, 0};
    CommunityList communities;
    std::array<char, SOV_COMMUNITY_NAME_SIZE> current {};
    LONG position = 0;  // the current community's index
    bool added = false; // the registry's community is not configured; the panel put it first
};

enum class GeneralLoadResult {
    Loaded,
    ReadFailed, // a read of the settings failed ("HWERR_OPEN_ID")
    NoMemory,   // a community record could not be had ("FUNC_CALL_ERR" with "malloc")
};

// Reads everything the panel shows: the rack ID, the flags (permit forced
// clear when enable is), the configured communities ("public" alone when
// there is none) and the registry's community, put in front of the list
// when the configuration lacks it.
GeneralLoadResult GeneralLoad(GeneralSettings &settings);

// The screen as OK finds it.
struct GeneralOkInput {
    std::string rackEntry;
    char enableMark = ' ';
    char permitMark = ' ';
    long position = 0; // the key of the list's current entry
    bool added = false;
    const SOV_COMMUNITY *head = nullptr;
};

enum class GeneralNotice {
    WriteFailed,  // a write failed ("HWERR_OPEN_ID" error box)
    NotContained, // the registry's own community is still chosen
};

// OK. When SNMP is enabled and the chosen community is the registry's own,
// which the configuration does not define, it tells NotContained and writes
// nothing (false: the panel stays open). Otherwise it writes the rack ID,
// the flags and, when SNMP is enabled, the chosen community, telling
// WriteFailed for each write that fails and going on; true: the panel closes.
bool GeneralWritePass(const GeneralOkInput &in, const std::function<void(GeneralNotice)> &notify);

// The enable box's callback (newt passes the enable box): applies
// CheckboxStruct. A clear enable box clears and disables its dependent boxes;
// a ticked one enables them with their marks as they are.
void CheckBoxFunc1(newtComponent component, void *data);
