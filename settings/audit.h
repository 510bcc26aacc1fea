// The tools' own record of who changed which setting: one journal entry per
// key whose stored value changed, and one warning entry for a store that was
// refused or failed. Every front end records through here when it stores,
// so the record is the same whichever tool made the change and whichever
// agent (the stand-in or the real one) keeps the settings.
//
// Entries carry MESSAGE_ID kMessageId and the fields SOV_AREA, SOV_KEY,
// SOV_OLD, SOV_NEW, SOV_TOOL, SOV_USER and SOV_UID (a refusal SOV_REASON
// instead of the key and values). A secret key's change is recorded without
// its values. Where no journal runs, the same MESSAGE goes to syslog.
#pragma once

#include "settings/keys.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace settings::audit {

// The MESSAGE_ID of every entry, as journalctl MESSAGE_ID= takes it.
inline constexpr std::string_view kMessageId = "08918dd1adb04cd6bd1fed6e7c2b6701";

// One changed key: its path within the area and its values as text (none
// for a secret).
struct Change {
    std::string key;
    std::optional<std::string> before;
    std::optional<std::string> after;
};

// Who stores: the front end and the invoking user.
struct Actor {
    std::string tool; // console, sovmonctl, ansible or cockpit
    std::string user; // SUDO_USER, else the login uid's name, else the uid's name
    unsigned uid = 0;
};

// The front end names itself once ("console", "sovmonctl"). A front end
// that runs sovmonctl names itself in SOV_TOOL ("ansible", "cockpit"),
// which sovmonctl takes instead of its own name.
void SetTool(std::string_view tool);
Actor Who();

// A value as the record writes it: a number, true or false, the text, or
// "none".
std::string ValueText(const keys::Value &value);

// The changed keys of a table with their values.
template <class L, class V>
std::vector<Change> Changed(const keys::Table<L, V> &table, const L &loaded, const V &edited)
{
    std::vector<Change> out;
    keys::VisitChanges(table, loaded, edited,
                       [&](const std::string &path, const auto &key, const keys::Value &was, const keys::Value &now) {
                           if (key.info.kind == keys::Kind::kSecret)
                               out.push_back({path, std::nullopt, std::nullopt});
                           else
                               out.push_back({path, ValueText(was), ValueText(now)});
                       });
    return out;
}

// One entry per change, at notice priority.
void Record(std::string_view area, const std::vector<Change> &changes);
// One entry at warning priority: the area's store was refused or failed.
void Refused(std::string_view area, std::string_view reason);

// The MESSAGE of a change: "cpu.total.fatal_report 90 -> 95 by alice via
// sovmonctl", a secret's "general.snmp.community changed by ...".
std::string ChangeMessage(std::string_view area, const Change &change, const Actor &who);

} // namespace settings::audit
