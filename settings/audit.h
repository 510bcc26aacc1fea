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
#include "settings/message.h"
#include "settings/store_lock.h"

#include <functional>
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

// The catalogue's text of a message ID, for the reason of a refusal.
using TextOf = std::function<std::string(std::string_view id)>;

// The front end names itself once ("console", "sovmonctl") with the texts
// of its messages; a process that never names itself (an in-process test)
// records nothing, nor does one that names itself "". A front end that
// runs sovmonctl names itself in SOV_TOOL ("ansible", "cockpit"), which is
// taken instead of the program's own name.
void SetTool(std::string_view tool, TextOf text = {});
// Whether this process records its stores.
bool Recording();
Actor Who();

// One entry as it is sent: "FIELD=value" lines, MESSAGE first, then
// MESSAGE_ID and PRIORITY.
using Entry = std::vector<std::string>;
// Where the entries go instead of the journal (a test's capture); an empty
// one puts the journal back.
void SetSink(std::function<void(const Entry &)> sink);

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

// The keys whose held value differs between two reads of an area (before
// and after a store), with their values as the agent held them.
template <class L, class V> std::vector<Change> Between(const keys::Table<L, V> &table, const L &was, const L &now)
{
    return Changed(table, was, table.before(now));
}

// A message's text for the record.
std::string Reason(const Message &message);

// One entry per change, at notice priority.
void Record(std::string_view area, const std::vector<Change> &changes);
// One entry at warning priority: the area's store was refused or failed.
void Refused(std::string_view area, std::string_view reason);

// The MESSAGE of a change: "cpu.total.fatal_report 90 -> 95 by alice via
// sovmonctl", a secret's "general.snmp.community changed by ...".
std::string ChangeMessage(std::string_view area, const Change &change, const Actor &who);

// The one store path of every front end (each area's Store goes through
// it): under the settings lock, write(args..., notify) stores the area;
// when this process records, the area is read before and after, and each
// key whose held value changed is one entry (so a store that wrote part of
// what it was given records that part, and one that changed nothing records
// nothing); a store that answered a message or did not end is one warning
// with the messages. Answers what write answers.
template <class Model, class Write, class... Args>
bool RecordedStore(const Notifier &notify, Write &&write, Args &&...args)
{
    const StoreHold hold; // the tools' settings lock (settings/store_lock.h)
    if (!Recording())
        return write(std::forward<Args>(args)..., notify);
    // The record compares what the agent holds; the version only decides
    // what a key takes, not what it holds.
    const auto was = keys::LoadArea<Model>(keys::Agent {});
    std::string reasons;
    const bool stored = write(std::forward<Args>(args)..., [&](const Message &message) {
        reasons += (reasons.empty() ? "" : "; ") + Reason(message);
        notify(message);
    });
    const auto now = keys::LoadArea<Model>(keys::Agent {});
    const auto *wasRead = std::get_if<typename Model::Loaded>(&was);
    const auto *nowRead = std::get_if<typename Model::Loaded>(&now);
    if (wasRead != nullptr && nowRead != nullptr)
        Record(Model::kName, Between(Model::Keys(), *wasRead, *nowRead));
    else
        reasons += (reasons.empty() ? "" : "; ") + std::string("what is stored cannot be read back: ") +
                   Reason(std::get<Message>(wasRead == nullptr ? was : now));
    if (!reasons.empty() || !stored)
        Refused(Model::kName, reasons.empty() ? "not stored" : reasons);
    return stored;
}

} // namespace settings::audit
