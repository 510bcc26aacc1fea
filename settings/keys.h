// The key table of a settings area: every key's name, kind, bounds, label
// and secrecy, declared once beside the area's model, and the field of the
// value type it reads and writes. Every front end derives what it needs from
// the table: the command line's keys and values, the keys that changed, the
// secrets to mask, the manual page's key list.
//
// A key is area-wide ("sampling") or per instance: a CPU row, a storage
// device, a file system or a sensor. A per-instance key's path is the
// group's prefix, the instance's name, a dot and the field's name
// ("cpu1.fatal_report", "devices.sda.medium.warning", "/var.mode").
#pragma once

#include "settings/message.h"
#include "util/i18n.h"

#include <cstdint>
#include <fnmatch.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <variant>
#include <vector>

namespace settings::keys {

enum class Kind {
    kInteger, // a number within its bounds, or one of its numbers
    kBoolean, // on or off
    kChoice,  // one of its words
    kText,    // bytes up to its limit
    kSecret,  // a text never shown or logged unless asked for
};

enum class Instances { kNone, kCpuRow, kDevice, kFileSystem, kSensor };

// A reason told to a person: an English text (marked for translation with
// N_, util/i18n.h) with at most one "%s", and what fills it.
struct Reason {
    const char *format = nullptr;
    std::string argument;
    bool empty() const { return format == nullptr; }
};

// What a model may need to know of the agent beside its settings.
struct Agent {
    int32_t version = 0; // 1 for a 3.8 agent, 2 for 3.9
};

// Anything a document can hold that no key takes (a fraction, a list).
struct Other {
    bool operator==(const Other &) const = default;
};

// A value as the front ends exchange it: no value (an entry that holds no
// number, or a list row the console has no word for), a number, on/off, a
// word or text, or something else.
using Value = std::variant<std::monostate, int64_t, bool, std::string, Other>;

// Why a value does not fit a key.
struct Refusal {
    enum Kind {
        kWrongType, // the value's type is not the key's
        kBadValue,  // the type fits but the value is not one the key takes
    };
    Kind kind;
    std::string text; // English, names what was wrong (the key is added by the caller)
};

// What every front end knows of a key without its area's types.
struct Info {
    std::string_view name; // the field's name within its instance, or the area-wide key
    Kind kind;
    const char *label; // catalogue text ID of the console's label for it
    // The catalogue text ID that qualifies the label (the column of the
    // console's grid it stands in), or null.
    const char *qualifier = nullptr;
    int64_t min = 0;                              // kInteger: the range the console accepts (both 0: none of its own);
    int64_t max = 0;                              // any entry holds a 32-bit number
    bool nullable = false;                        // kInteger: may hold no number (null)
    std::span<const int32_t> numbers = {};        // kInteger: the console's list of numbers (empty: any in bounds)
    std::span<const char *const> words = {};      // kChoice: the words, in the console's list order
    std::span<const char *const> wordLabels = {}; // kChoice: each word's catalogue text ID, or none
    size_t bytes = 0;                             // kText, kSecret: the most bytes kept
    const char *derived = nullptr;                // when the server computes it, in words; null: never derived
};

// How the instances of a group are named, for people and the manual page.
struct Group {
    Instances instances = Instances::kNone;
    std::string_view prefix; // before the instance's name ("devices.")
    std::string_view shape;  // the instance's name as the manual page writes it ("<device>")
};

// A key over an area's loaded state and its edited values.
template <class Loaded, class Values> struct Key {
    Info info;
    // The value the key shows.
    Value (*get)(const Loaded &, const Values &, size_t instance);
    // Takes a value as the console takes what its entries show; the refusal
    // when the key does not take it.
    std::optional<Refusal> (*set)(const Info &, const Loaded &, Values &, size_t instance, const Value &);
    // What the store writes for the key, compared to find what changed.
    // Null: the shown value.
    Value (*stored)(const Loaded &, const Values &, size_t instance) = nullptr;
    // Whether the store writes the key with these values (when not, it stays
    // as loaded). Null: always.
    bool (*written)(const Loaded &, const Values &, size_t instance) = nullptr;
    // When the shown value is not one the store keeps with these values: the
    // condition under which it would be, and what to give with it ("stored
    // only while SNMP is enabled: set general snmp.enable=true too"); empty
    // when it is kept. Null: always kept.
    Reason (*unstored)(const Loaded &, const Values &, size_t instance) = nullptr;
    // Whether the server computes the value from its own facts with these
    // values (Info::derived says when). Null: never.
    bool (*derivedNow)(const Loaded &, const Values &, size_t instance) = nullptr;
};

template <class Loaded, class Values> struct Table {
    using KeyType = Key<Loaded, Values>;
    std::span<const KeyType> keys; // area-wide, in the console's order
    Group group;                   // per instance
    std::span<const KeyType> fields;
    // The instances' names for the values, in the console's order.
    std::vector<std::string> (*instances)(const Loaded &, const Values &) = nullptr;
    // The values the area was loaded with (what changes are counted against).
    const Values &(*before)(const Loaded &) = nullptr;
    // Why a name that is not one of the instances names none on this
    // server ("this server has 4 CPUs", "not mounted here"); empty when the
    // name could not be an instance's (then the key is unknown).
    Reason (*absent)(const Loaded &, const Values &, std::string_view name) = nullptr;
};

// Each area's model offers the front ends one shape (settings/model.h).

// A model's area read through its Load, handed the agent where Load takes
// it: the loaded state, or the failure.
template <class Model> std::variant<typename Model::Loaded, Message> LoadArea(const Agent &agent)
{
    if constexpr (requires { Model::Load(agent); })
        return Model::Load(agent);
    else
        return Model::Load();
}

// Table's `before` for a model whose loaded state is its values.
template <class V> const V &Same(const V &values) { return values; }

// Every key's path and value in the table's order: area-wide keys, then each
// instance's fields.
template <class L, class V, class F> void Visit(const Table<L, V> &table, const L &loaded, const V &values, F visit)
{
    for (const auto &key : table.keys)
        visit(std::string(key.info.name), key, size_t {0}, key.get(loaded, values, 0));
    if (table.instances == nullptr)
        return;
    const std::vector<std::string> names = table.instances(loaded, values);
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string row = std::string(table.group.prefix) + names[i] + ".";
        for (const auto &field : table.fields)
            visit(row + std::string(field.info.name), field, i, field.get(loaded, values, i));
    }
}

// Visits every key whose stored value differs from the loaded one, in the
// table's order: visit(path, key, value as loaded, value to be stored). An
// instance the loaded values lack, or that stands under another name there,
// counts as changed in every key the store writes; its loaded value is
// nothing (std::monostate).
template <class L, class V, class Visit>
void VisitChanges(const Table<L, V> &table, const L &loaded, const V &edited, Visit &&visit)
{
    const V &before = table.before(loaded);
    auto storedOf = [&](const auto &key, const V &values, size_t i) {
        return key.stored != nullptr ? key.stored(loaded, values, i) : key.get(loaded, values, i);
    };
    auto check = [&](std::string path, const auto &key, size_t i, bool other) {
        if (key.written != nullptr && !key.written(loaded, edited, i))
            return;
        Value now = storedOf(key, edited, i);
        Value was = other ? Value() : storedOf(key, before, i);
        if (other || now != was)
            visit(path, key, was, now);
    };
    for (const auto &key : table.keys)
        check(std::string(key.info.name), key, 0, false);
    if (table.instances == nullptr)
        return;
    const std::vector<std::string> names = table.instances(loaded, edited);
    const std::vector<std::string> wereNames = table.instances(loaded, before);
    for (size_t i = 0; i < names.size(); ++i) {
        const bool other = i >= wereNames.size() || wereNames[i] != names[i];
        const std::string row = std::string(table.group.prefix) + names[i] + ".";
        for (const auto &field : table.fields)
            check(row + std::string(field.info.name), field, i, other);
    }
}

// The keys whose stored value differs from the loaded one (VisitChanges).
template <class L, class V> std::vector<std::string> Changes(const Table<L, V> &table, const L &loaded, const V &edited)
{
    std::vector<std::string> out;
    VisitChanges(table, loaded, edited,
                 [&](const std::string &path, const auto &, const Value &, const Value &) { out.push_back(path); });
    return out;
}

// Where a path leads: its key and instance; nothing for a path the table
// does not have for these values. Instances are found through an index made
// once, so finding every key of an area costs time linear in its keys.
template <class L, class V> class Finder {
public:
    using KeyType = Key<L, V>;
    struct Found {
        const KeyType *key;
        size_t instance;
    };

    Finder(const Table<L, V> &table, const L &loaded, const V &values) : table_(table)
    {
        if (table.instances == nullptr)
            return;
        names_ = table.instances(loaded, values);
        index_.reserve(names_.size());
        for (size_t i = 0; i < names_.size(); ++i)
            index_.emplace(names_[i], i); // the first of two equal names wins
    }

    // A path whose instance part holds '*' or '?' (as in shell patterns)
    // names every instance it matches: the keys, in the table's order, and
    // nothing when none matches. An exact path names its key, or, where its
    // instance is one this server lacks, why (absent).
    struct Resolved {
        std::vector<Found> found;
        bool pattern = false;
        Reason absent;
    };
    Resolved resolve(std::string_view path, const L &loaded, const V &values) const
    {
        Resolved out;
        for (const auto &key : table_.keys)
            if (key.info.name == path) {
                out.found.push_back({&key, 0});
                return out;
            }
        if (!path.starts_with(table_.group.prefix))
            return out;
        const std::string_view rest = path.substr(table_.group.prefix.size());
        for (const auto &field : table_.fields) {
            const std::string_view name = field.info.name;
            if (rest.size() <= name.size() + 1 || !rest.ends_with(name) || rest[rest.size() - name.size() - 1] != '.')
                continue;
            const std::string instance(rest.substr(0, rest.size() - name.size() - 1));
            if (instance.find_first_of("*?") != std::string::npos) {
                out.pattern = true;
                for (size_t i = 0; i < names_.size(); ++i)
                    if (fnmatch(instance.c_str(), names_[i].c_str(), 0) == 0 && index_.at(names_[i]) == i)
                        out.found.push_back({&field, i});
                return out;
            }
            if (auto at = index_.find(instance); at != index_.end()) {
                out.found.push_back({&field, at->second});
                return out;
            }
            if (table_.absent != nullptr)
                out.absent = table_.absent(loaded, values, instance);
            if (!out.absent.empty())
                return out;
        }
        return out;
    }

    // Where a found key stands in the table's order: the area-wide keys,
    // then each instance's fields.
    size_t position(const Found &found) const
    {
        const size_t keys = table_.keys.size();
        if (found.key >= table_.keys.data() && found.key < table_.keys.data() + keys)
            return static_cast<size_t>(found.key - table_.keys.data());
        return keys + found.instance * table_.fields.size() + static_cast<size_t>(found.key - table_.fields.data());
    }

    // The path of a found key.
    std::string path(const Found &found) const
    {
        if (found.key >= table_.keys.data() && found.key < table_.keys.data() + table_.keys.size())
            return std::string(found.key->info.name);
        return std::string(table_.group.prefix) + names_[found.instance] + "." + std::string(found.key->info.name);
    }

    std::optional<Found> find(std::string_view path) const
    {
        for (const auto &key : table_.keys)
            if (key.info.name == path)
                return Found {&key, 0};
        if (!path.starts_with(table_.group.prefix))
            return std::nullopt;
        const std::string_view rest = path.substr(table_.group.prefix.size());
        for (const auto &field : table_.fields) {
            const std::string_view name = field.info.name;
            if (rest.size() <= name.size() + 1 || !rest.ends_with(name) || rest[rest.size() - name.size() - 1] != '.')
                continue;
            auto at = index_.find(std::string(rest.substr(0, rest.size() - name.size() - 1)));
            if (at != index_.end())
                return Found {&field, at->second};
        }
        return std::nullopt;
    }

private:
    const Table<L, V> &table_;
    std::vector<std::string> names_;
    std::unordered_map<std::string, size_t> index_;
};

// Whether a path names a secret key (an instance's secret field under any
// instance name).
template <class L, class V> bool Secret(const Table<L, V> &table, std::string_view path)
{
    for (const auto &key : table.keys)
        if (key.info.kind == Kind::kSecret && key.info.name == path)
            return true;
    for (const auto &field : table.fields)
        if (field.info.kind == Kind::kSecret && path.starts_with(table.group.prefix) &&
            path.size() > field.info.name.size() && path.ends_with(field.info.name) &&
            path[path.size() - field.info.name.size() - 1] == '.')
            return true;
    return false;
}

// The infos of a table, area-wide keys first: for the front ends that know
// an area only by its table (the manual page's list, the schema).
struct Listing {
    std::vector<Info> keys;
    Group group;
    std::vector<Info> fields;
};
template <class L, class V> Listing ListingOf(const Table<L, V> &table)
{
    Listing out {{}, table.group, {}};
    for (const auto &key : table.keys)
        out.keys.push_back(key.info);
    for (const auto &field : table.fields)
        out.fields.push_back(field.info);
    return out;
}

// Value readers for set functions: the refusal when the value is not of the
// key's kind, or not one it takes.
Refusal WrongType(std::string_view expected);
Refusal BadValue(std::string text);
// A number a 32-bit entry holds.
std::optional<Refusal> Integer(const Value &value, int32_t &out);
// Same, null taken as no number.
std::optional<Refusal> OptionalInteger(const Value &value, std::optional<int32_t> &out);
std::optional<Refusal> Boolean(const Value &value, bool &out);
// The word's position among the words.
std::optional<Refusal> Choice(const Value &value, std::span<const char *const> words, size_t &out);
std::optional<Refusal> Text(const Value &value, std::string &out);
// A text as the console's entry holds it: no control byte (the entry takes
// none from the keyboard) and at most the info's bytes (what the service
// keeps; 0: no limit).
std::optional<Refusal> EntryText(const Info &info, const Value &value, std::string &out);
// A number that must be one of the numbers.
std::optional<Refusal> NumberChoice(const Value &value, std::span<const int32_t> numbers, int32_t &out);
// "a", "b" or "c".
std::string WordList(std::span<const char *const> words);

// A value from a number that may be absent.
template <class T> Value NumberOrNone(const std::optional<T> &number)
{
    return number ? Value(static_cast<int64_t>(*number)) : Value();
}

// Get and set of a plain area-wide field of the values: a flag, a text, a
// number (one of the info's numbers when it has them) or a number that may
// be absent.
template <auto Member> struct Field;
template <class V, class T, T V::*Member> struct Field<Member> {
    template <class L> static Value Get(const L &, const V &v, size_t)
    {
        const T &f = v.*Member;
        if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::string>)
            return f;
        else if constexpr (std::is_integral_v<T>)
            return static_cast<int64_t>(f);
        else
            return NumberOrNone(f);
    }
    template <class L> static std::optional<Refusal> Set(const Info &info, const L &, V &v, size_t, const Value &value)
    {
        T &f = v.*Member;
        if constexpr (std::is_same_v<T, bool>) {
            return Boolean(value, f);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return EntryText(info, value, f);
        } else if constexpr (std::is_integral_v<T>) {
            int32_t n = 0;
            auto refusal = info.numbers.empty() ? Integer(value, n) : NumberChoice(value, info.numbers, n);
            if (!refusal)
                f = static_cast<T>(n);
            return refusal;
        } else {
            std::optional<int32_t> n;
            auto refusal = OptionalInteger(value, n);
            if (!refusal)
                f = n;
            return refusal;
        }
    }
};

template <class> struct MemberOf;
template <class C, class T> struct MemberOf<T C::*> {
    using Class = C;
};

// A key over a plain area-wide field.
template <class L, auto Member> constexpr Key<L, typename MemberOf<decltype(Member)>::Class> FieldKey(Info info)
{
    return {info, &Field<Member>::template Get<L>, &Field<Member>::template Set<L>};
}

// An entry's number that may be absent, with the range the console accepts.
template <class L, auto Member> constexpr Key<L, typename MemberOf<decltype(Member)>::Class>
EntryKey(std::string_view name, const char *label, int64_t min, int64_t max)
{
    return FieldKey<L, Member>(
        {.name = name, .kind = Kind::kInteger, .label = label, .min = min, .max = max, .nullable = true});
}

// Table's `before` for a model whose loaded state holds its values.
template <class L> const auto &ValuesOf(const L &loaded) { return loaded.values; }

} // namespace settings::keys
