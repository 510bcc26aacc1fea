// One settings area as the command line sees it: the console's model of that
// area (settings/<area>.h) behind flat key names and JSON values.
//
// Keys are relative to the area and are the model's Changes() key names
// ("sampling", "total.fatal_report", "devices.sda.medium.warning"); the
// command line shows them prefixed with the area ("cpu.sampling").
// Values: numbers as JSON integers, on/off as true/false, a choice as the
// word the manual page lists for it, a text as a string. A threshold entry
// that holds no number is null.
#pragma once

#include "settings/keys.h"
#include "settings/message.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monctl {

using Json = nlohmann::ordered_json;

// Why a value could not be applied to a key.
struct SetError {
    enum Kind {
        kUnknownKey, // no such key in this area on this machine (usage error)
        kWrongType,  // the JSON type does not fit the key (usage error)
        kBadValue,   // the type fits but the value is not one the key takes
                     // (not one of the choices, out of what the entry holds);
                     // refused like a rule
    };
    Kind kind;
    std::string text; // English, names what was wrong (the key is added by the caller)
};

class Area {
public:
    virtual ~Area() = default;

    // The area's name: "general", "cpu", ... (see AreaNames).
    virtual std::string_view name() const = 0;

    // Reads the area through the agent's operations, as the console's panel
    // opens. A failure is the message the console shows then.
    virtual std::optional<settings::Message> load() = 0;

    // The edited values (after load: the stored ones) in the console's order,
    // as a JSON object of key -> value.
    virtual Json values() const = 0;

    // Applies one value to the edited values.
    virtual std::optional<SetError> set(std::string_view key, const Json &value) = 0;

    // The model's Check and Changes over the loaded and edited values.
    virtual std::optional<settings::Message> check() const = 0;
    virtual std::vector<std::string> changes() const = 0;

    // The model's Store; every message on the way goes to notify. True when
    // everything was stored.
    virtual bool store(const settings::Notifier &notify) = 0;

    // Keys whose values are secrets (masked in show and in diffs unless
    // asked for).
    virtual bool secret(std::string_view /*key*/) const { return false; }

    // The keys a key names: itself, or every instance a pattern in its
    // instance part matches ("cpu*.monitor"), each with its place in the
    // area's order; where an exact key's instance is one this server lacks,
    // why.
    struct Resolved {
        std::vector<std::pair<std::string, size_t>> keys;
        bool pattern = false;
        settings::keys::Reason absent;
    };
    virtual Resolved resolve(std::string_view key) const { return {{{std::string(key), 0}}, false, {}}; }

    // Whether the server computes the key's value with the edited values (a
    // file system's free space while it is watched in percent).
    virtual bool derived(std::string_view /*key*/) const { return false; }

    // When the key's edited value is not one the store keeps with the other
    // edited values: the condition and what to give with it; empty when kept.
    virtual settings::keys::Reason unstored(std::string_view /*key*/) const { return {}; }

    // The values a document carries to another server: those the store
    // keeps, without the derived ones.
    virtual Json exported() const { return values(); }

    // After a failed load: how to set the area up, when it is not set up on
    // this server (rather than unreadable); empty otherwise.
    virtual std::string notSetUp() const { return {}; }
};

// Every area in the console's order (core/area_list.h).
const std::vector<std::string_view> &AreaNames();

// Each area's key table as every front end can read it, in AreaNames()'
// order.
struct AreaKeys {
    std::string_view area;
    settings::keys::Listing keys;
};
const std::vector<AreaKeys> &KeyListings();

// A new area object over the area's model, not yet loaded; nothing for an
// unknown name.
std::unique_ptr<Area> MakeArea(std::string_view name);

} // namespace monctl
