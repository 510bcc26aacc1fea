#include "sovmonctl/commands.h"

#include "settings/audit.h"
#include "settings/store_lock.h"
#include "sovmonctl/document.h"
#include "sovmonctl/json_text.h"
#include "util/i18n.h"
#include "util/output_file.h"
#include "util/printable.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <fnmatch.h>
#include <map>
#include <ostream>
#include <unordered_map>

namespace monctl {

namespace {

// A model's reason in the language of the messages.
std::string Told(const settings::keys::Reason &reason)
{
    return reason.empty() ? std::string() : i18n::Filled(_(reason.format), {reason.argument});
}

void Error(const Context &c, std::string_view path, std::string_view text)
{
    // A path comes from a document, an argument or the machine: it is never
    // let speak to the terminal.
    c.err << "sovmonctl: ";
    if (!path.empty())
        c.err << printable::Escaped(path) << ": ";
    c.err << text << '\n';
    if (c.report != nullptr)
        (*c.report)["errors"].push_back({{"key", path}, {"message", text}});
}

// A warning: the run goes on.
void Warning(const Context &c, std::string_view path, std::string_view text)
{
    c.err << "sovmonctl: " << printable::Escaped(path) << ": " << i18n::Filled(_("warning: %s"), {std::string(text)})
          << '\n';
}

// A key left alone on purpose (hardware this server lacks, with
// --skip-absent), on standard error and in the JSON result.
void Skipped(const Context &c, const std::string &path, const std::string &reason)
{
    c.err << "sovmonctl: " << printable::Escaped(path) << ": " << i18n::Filled(_("%s; skipped"), {reason}) << "\n";
    if (c.report != nullptr)
        (*c.report)["skipped"].push_back({{"key", path}, {"reason", reason}});
}

std::string Text(const Context &c, const settings::Message &message) { return settings::MessageText(message, c.text); }

std::string Path(std::string_view area, std::string_view key) { return std::string(area) + "." + std::string(key); }

bool Offered(const Context &c, std::string_view area)
{
    return std::find(c.offered.begin(), c.offered.end(), area) != c.offered.end();
}

// An area's name that is one the console offers; otherwise the usage error
// is printed.
bool KnownArea(const Context &c, std::string_view area)
{
    if (std::find(AreaNames().begin(), AreaNames().end(), area) == AreaNames().end()) {
        Error(c, area, _("no such area"));
        return false;
    }
    if (!Offered(c, area)) {
        Error(c, area, _("this agent's console does not offer this area"));
        return false;
    }
    return true;
}

// A new area object, loaded; nothing (the failure printed) when the agent
// cannot be read. An area that is not set up on this server is named with
// how to set it up, and notSetUp says so, when the caller leaves such areas
// out.
std::unique_ptr<Area> Loaded(const Context &c, std::string_view name, bool *notSetUp = nullptr)
{
    std::unique_ptr<Area> area = MakeArea(name);
    if (!area) {
        Error(c, name, _("no adapter for this area in this program"));
        return nullptr;
    }
    if (auto failure = area->load()) {
        const std::string hint = area->notSetUp();
        if (notSetUp != nullptr && !hint.empty()) {
            *notSetUp = true;
            Skipped(c, std::string(name), _(hint.c_str()));
            return nullptr;
        }
        Error(c, name, Text(c, *failure) + (hint.empty() ? "" : " (" + std::string(_(hint.c_str())) + ")"));
        return nullptr;
    }
    return area;
}

// The values with the area's secrets masked unless asked for.
Json Masked(const Area &area, Json values, bool showSecrets)
{
    if (!showSecrets)
        for (auto &[key, value] : values.items())
            if (area.secret(key))
                value = std::string(kMasked);
    return values;
}

Json Shown(const Area &area, bool showSecrets) { return Masked(area, area.values(), showSecrets); }

// The members of an object by key, to be found without a scan.
class Index {
public:
    explicit Index(const Json &object)
    {
        members_.reserve(object.size());
        for (const auto &[key, value] : object.get_ref<const Json::object_t &>())
            members_.emplace(key, &value);
    }
    // The member, or null.
    const Json *find(std::string_view key) const
    {
        auto found = members_.find(key);
        return found == members_.end() ? nullptr : found->second;
    }

private:
    std::unordered_map<std::string_view, const Json *> members_;
};

// Appends a member whose key the object does not have yet, without the
// ordered object's scan for it.
void Append(Json &object, std::string key, Json value)
{
    object.get_ref<Json::object_t &>().emplace_back(std::move(key), std::move(value));
}

// One area on its way to the agent: the object with the edits applied and
// what it showed before them.
struct Edited {
    std::unique_ptr<Area> area;
    Json before;
};

// One value given for one key of an area, after patterns are resolved.
struct Given {
    std::string key; // relative to the area
    Json value;
    std::string from; // the key as given (a pattern, or the key itself)
    size_t position;  // in the area's order
    bool pattern;
};

// The keys the given values name. A pattern names every instance it
// matches (none is no error); an exact key wins over a pattern, and two
// patterns that give one key different values are refused, naming both. An
// exact key of hardware this server lacks is refused with the reason, or
// skipped with --skip-absent.
int Resolve(const Context &c, const Area &area, const std::vector<std::pair<std::string, Json>> &values,
            const ApplyOptions &o, std::vector<Given> &given)
{
    int status = kDone;
    std::map<std::string, Given> byKey;
    for (const auto &[key, value] : values) {
        const std::string path = Path(area.name(), key);
        const Area::Resolved r = area.resolve(key);
        if (!r.absent.empty()) {
            if (o.skipAbsent) {
                Skipped(c, path, Told(r.absent));
            } else {
                Error(c, path, Told(r.absent));
                status = kUsage;
            }
            continue;
        }
        if (r.keys.empty() && !r.pattern) {
            Error(c, path, _("no such key"));
            status = kUsage;
            continue;
        }
        for (const auto &[name, position] : r.keys) {
            auto [at, added] = byKey.try_emplace(name, Given {name, value, key, position, r.pattern});
            Given &g = at->second;
            if (added || !r.pattern) {
                g = Given {name, value, key, position, r.pattern};
            } else if (r.pattern && g.pattern && g.value != value) {
                Error(c, Path(area.name(), g.from) + ", " + path,
                      i18n::Filled(_("the patterns give %s different values"), {Path(area.name(), name)}));
                status = kUsage;
            }
        }
    }
    for (auto &[name, g] : byKey)
        given.push_back(std::move(g));
    // In the area's order, as the console takes its entries: a file system's
    // mode before its thresholds, whatever the order given.
    std::stable_sort(given.begin(), given.end(),
                     [](const Given &a, const Given &b) { return a.position < b.position; });
    return status;
}

// Applies the values to a loaded area. kUsage and kRefused (a value the key
// does not take) print their reason with the key's path. A document's
// values the server derives from its own facts (a file system's free space
// while it is watched in percent) are not settings and are passed over. A
// value the store would not keep with the others given is refused, naming
// what to give with it, unless it is the value already there.
int Apply(const Context &c, Area &area, const Json &before, const std::vector<std::pair<std::string, Json>> &values,
          const ApplyOptions &o, bool document)
{
    std::vector<Given> given;
    int status = Resolve(c, area, values, o, given);
    std::vector<const Given *> taken;
    const Index was(before);
    for (const Given &g : given) {
        if (document && area.derived(g.key))
            continue;
        auto error = area.set(g.key, g.value);
        if (!error) {
            taken.push_back(&g);
            continue;
        }
        Error(c, Path(area.name(), g.key), error->kind == SetError::kUnknownKey ? _("no such key") : error->text);
        status = std::max(status, error->kind == SetError::kBadValue ? int(kRefused) : int(kUsage));
    }
    if (status != kDone)
        return status;
    for (const Given *g : taken) {
        const std::string why = Told(area.unstored(g->key));
        const Json *old = was.find(g->key);
        const bool same = old != nullptr && *old == g->value;
        if (!why.empty() && !same) {
            Error(c, Path(area.name(), g->key), why);
            status = kRefused;
        }
    }
    return status;
}

// The model's check, its refusal printed with the keys that changed (the area
// when none did), and recorded in the journal when it refuses a store (not a
// --check): kRefused or kDone.
int Judge(const Context &c, const Area &area, bool storing)
{
    auto refusal = area.check();
    if (!refusal)
        return kDone;
    std::string paths;
    for (const std::string &key : area.changes())
        paths += (paths.empty() ? "" : ", ") + Path(area.name(), key);
    const std::string why = Text(c, *refusal);
    Error(c, paths.empty() ? std::string(area.name()) : paths, why);
    if (storing)
        settings::audit::Refused(area.name(), paths.empty() ? why : paths + ": " + why);
    return kRefused;
}

// Stores the area; every message on the way is printed (the store records
// them). True when all of it was stored (a store may go on past a failed
// write and still answer true).
bool Stored(const Context &c, Area &area)
{
    bool failed = false;
    const bool closed = area.store([&](const settings::Message &message) {
        failed = true;
        Error(c, area.name(), Text(c, message));
    });
    return closed && !failed;
}

std::string Joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

// The changed keys' old and new values, as lines under the area's verdict
// (--diff) and in the JSON result.
void Diff(const Context &c, const Edited &e, const ApplyOptions &o)
{
    const Json after = Shown(*e.area, o.showSecrets);
    const Json before = Masked(*e.area, e.before, o.showSecrets);
    const Index afterIndex(after), beforeIndex(before);
    for (const std::string &key : e.area->changes()) {
        const Json *was = beforeIndex.find(key), *is = afterIndex.find(key);
        const Json old = was != nullptr ? *was : Json(nullptr);
        const Json now = is != nullptr ? *is : Json(nullptr);
        std::string path = Path(e.area->name(), key);
        if (o.diff && !o.json)
            c.out << "  " << printable::Escaped(path) << ": " << WriteJson(old) << " -> " << WriteJson(now) << '\n';
        // A changed key is named once.
        if (c.report != nullptr)
            Append((*c.report)["changes"], std::move(path), {{"old", old}, {"new", now}});
    }
}

// An area's verdict: a line, or a member of the JSON result.
void Verdict(const Context &c, const ApplyOptions &o, std::string_view area, std::string_view verdict)
{
    if (!o.json)
        c.out << area << ": " << verdict << '\n';
    if (c.report != nullptr)
        (*c.report)["areas"][std::string(area)] = verdict;
}

// SIGINT, SIGTERM and SIGHUP held for the life of the object: one that
// arrives while an area is stored waits until the area is stored, and is
// then taken by arrived(). A signal the caller ignores stays ignored.
class HeldSignals {
public:
    HeldSignals()
    {
        ::sigemptyset(&set_);
        for (int sig : {SIGINT, SIGTERM, SIGHUP})
            ::sigaddset(&set_, sig);
        held_ = ::sigprocmask(SIG_BLOCK, &set_, &before_) == 0;
    }
    ~HeldSignals()
    {
        if (held_)
            ::sigprocmask(SIG_SETMASK, &before_, nullptr);
    }
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

    // The signal that arrived since, or 0.
    int arrived()
    {
        if (!held_)
            return 0;
        const timespec now {};
        const int sig = ::sigtimedwait(&set_, nullptr, &now);
        return sig > 0 ? sig : 0;
    }

private:
    sigset_t set_ {};
    sigset_t before_ {};
    bool held_ = false;
};

std::string SignalName(int sig)
{
    switch (sig) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    default:
        return "signal " + std::to_string(sig);
    }
}

std::string ListOrNothing(const std::vector<std::string> &names)
{
    return names.empty() ? std::string(_("nothing")) : Joined(names);
}

// After a store that failed: the area read back, and what of its changed
// keys the agent now holds, printed as it is; the areas written before it
// named too. True when every changed key turned out stored.
bool ReportFailed(const Context &c, const Edited &e, const std::vector<std::string> &written)
{
    const std::string name(e.area->name());
    const std::string before = Joined(written);
    std::unique_ptr<Area> now = Loaded(c, name);
    if (!now) {
        Error(c, "",
              written.empty()
                  ? i18n::Filled(_("%s may be stored in part: it cannot be read back; nothing was written before it"),
                                 {name})
                  : i18n::Filled(_("%s may be stored in part: it cannot be read back; written before it: %s"),
                                 {name, before}));
        return false;
    }
    const Json wanted = e.area->values();
    const Json held = now->values();
    const Index wantedIndex(wanted), heldIndex(held);
    std::vector<std::string> stored, missed;
    for (const std::string &key : e.area->changes()) {
        const Json *want = wantedIndex.find(key), *have = heldIndex.find(key);
        const bool kept = want != nullptr && have != nullptr && *want == *have;
        (kept ? stored : missed).push_back(printable::Escaped(Path(name, key)));
    }
    if (missed.empty())
        return true;
    if (stored.empty())
        Error(c, "",
              written.empty() ? i18n::Filled(_("%s was not stored; nothing was written before it"), {name})
                              : i18n::Filled(_("%s was not stored; written before it: %s"), {name, before}));
    else
        Error(c, "",
              written.empty()
                  ? i18n::Filled(_("%s was stored in part; stored: %s; not stored: %s; nothing was written before it"),
                                 {name, Joined(stored), Joined(missed)})
                  : i18n::Filled(_("%s was stored in part; stored: %s; not stored: %s; written before it: %s"),
                                 {name, Joined(stored), Joined(missed), before}));
    return false;
}

// Stores the changed areas in order (the caller holds the settings lock).
// The areas stored are printed as "changed" with their diff. A failed store
// ends the run, naming what of the area and before it was stored. A signal
// that arrives meanwhile ends the run once the area being stored is stored,
// naming the areas stored and those not.
int Write(const Context &c, std::vector<Edited> &edited, const ApplyOptions &o)
{
    HeldSignals signals;
    int status = kDone;
    std::vector<std::string> written;
    auto stopped = [&](size_t next) {
        const int sig = signals.arrived();
        if (sig == 0)
            return 0;
        std::vector<std::string> left;
        for (size_t i = next; i < edited.size(); ++i)
            if (!edited[i].area->changes().empty())
                left.emplace_back(edited[i].area->name());
        Error(c, "",
              i18n::Filled(_("stopped by %s; stored: %s; not stored: %s"),
                           {SignalName(sig), ListOrNothing(written), ListOrNothing(left)}));
        return 128 + sig;
    };
    for (size_t i = 0; i < edited.size(); ++i) {
        Edited &e = edited[i];
        const std::string name(e.area->name());
        if (e.area->changes().empty()) {
            Verdict(c, o, name, "unchanged");
            continue;
        }
        if (!Stored(c, *e.area)) {
            if (!ReportFailed(c, e, written))
                return kAgent;
            // Every key reached the agent although a failure was reported
            // on the way (printed above).
            status = kAgent;
        }
        written.push_back(name);
        Verdict(c, o, name, "changed");
        Diff(c, e, o);
        if (int s = stopped(i + 1))
            return s;
    }
    return status;
}

// Check mode: what each area would do, nothing written.
int WouldWrite(const Context &c, std::vector<Edited> &edited, const ApplyOptions &o)
{
    for (const Edited &e : edited) {
        const bool changes = !e.area->changes().empty();
        Verdict(c, o, e.area->name(), changes ? "would change" : "unchanged");
        Diff(c, e, o);
    }
    return kDone;
}

// Runs a command that applies values with its JSON result, when asked for,
// printed at its end whatever the outcome.
int WithResult(const Context &c, const ApplyOptions &o, const std::function<int(const Context &)> &run)
{
    if (!o.json)
        return run(c);
    Json report = {
        {"areas", Json::object()}, {"changes", Json::object()}, {"skipped", Json::array()}, {"errors", Json::array()}};
    Context withReport = c;
    withReport.report = &report;
    const int status = run(withReport);
    report["status"] = status;
    report["check"] = o.check;
    c.out << WriteJson(report, 2) << '\n';
    return status;
}

// An area name and, when there is one, the key after it ("cpu.total.monitor":
// "cpu", "total.monitor").
std::pair<std::string, std::string> AreaAndKey(std::string_view selected)
{
    const size_t dot = selected.find('.');
    if (dot == std::string_view::npos)
        return {std::string(selected), ""};
    return {std::string(selected.substr(0, dot)), std::string(selected.substr(dot + 1))};
}

// The selected areas' values: whole areas, or the keys selected in them
// (patterns allowed). kUsage for an unknown area or key.
struct Selection {
    std::vector<std::string_view> areas;                  // in the console's order
    std::map<std::string, std::vector<std::string>> keys; // per area; none: every key
};

int Select(const Context &c, const std::vector<std::string> &selected, Selection &out)
{
    for (const std::string &s : selected) {
        auto [area, key] = AreaAndKey(s);
        if (!KnownArea(c, area))
            return kUsage;
        auto &keys = out.keys[area];
        if (!key.empty())
            keys.push_back(key);
        else
            keys.push_back("");
    }
    for (std::string_view area : c.offered)
        if (selected.empty() || out.keys.count(std::string(area)))
            out.areas.push_back(area);
    return kDone;
}

// The shown values of an area that the selection names (every key when the
// area itself is named).
int Selected(const Context &c, const Area &area, const Selection &selection, bool showSecrets, Json &values)
{
    const Json all = Shown(area, showSecrets);
    auto named = selection.keys.find(std::string(area.name()));
    if (named == selection.keys.end() ||
        std::find(named->second.begin(), named->second.end(), "") != named->second.end()) {
        values = all;
        return kDone;
    }
    int status = kDone;
    std::vector<std::pair<size_t, std::string>> keys;
    for (const std::string &key : named->second) {
        const Area::Resolved r = area.resolve(key);
        if (!r.absent.empty() || (r.keys.empty() && !r.pattern)) {
            Error(c, Path(area.name(), key), r.absent.empty() ? std::string(_("no such key")) : Told(r.absent));
            status = kUsage;
        }
        for (const auto &[name, position] : r.keys)
            keys.emplace_back(position, name);
    }
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    values = Json::object();
    const Index index(all);
    for (const auto &[position, name] : keys) {
        const Json *value = index.find(name);
        Append(values, name, value != nullptr ? *value : Json(nullptr));
    }
    return status;
}

// Whether a key given names the key: the key itself, or a shell pattern
// that matches it ("cpu*.monitor"), as get takes them.
bool Names(const std::string &given, const std::string &key)
{
    return given == key ||
           (given.find_first_of("*?") != std::string::npos && fnmatch(given.c_str(), key.c_str(), 0) == 0);
}

// The selected values of every selected area that can be read; an area not
// set up is left out with a note, any other unreadable one gives kAgent.
int Read(const Context &c, const Selection &selection, bool showSecrets, Json &document)
{
    int status = kDone;
    document = Json::object();
    for (std::string_view name : selection.areas) {
        bool notSetUp = false;
        std::unique_ptr<Area> area = Loaded(c, name, &notSetUp);
        if (!area) {
            if (!notSetUp)
                status = kAgent;
            continue;
        }
        Json values;
        status = std::max(status, Selected(c, *area, selection, showSecrets, values));
        document[std::string(name)] = std::move(values);
    }
    return status;
}

// Takes the settings lock into hold for a set or an import that stores
// (not a --check); false (the failure printed) when it cannot be taken.
bool Locked(const Context &c, bool check, std::optional<settings::StoreLock> &hold)
{
    if (check)
        return true;
    std::string why;
    std::optional<settings::StoreLock> taken = settings::StoreLock::Take(why);
    if (!taken) {
        Error(c, "", i18n::Filled(_("the settings lock cannot be taken: %s"), {why}));
        return false;
    }
    hold.emplace(std::move(*taken));
    return true;
}

} // namespace

bool SecretAssignment(std::string_view area, std::string_view assignment)
{
    const size_t eq = assignment.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view key = assignment.substr(0, eq);
    const std::string prefix = std::string(area) + ".";
    if (key.starts_with(prefix))
        key.remove_prefix(prefix.size());
    const std::unique_ptr<Area> shape = MakeArea(area);
    return shape != nullptr && shape->secret(key);
}

int Show(const Context &c, const ShowOptions &options)
{
    Selection selection;
    if (int status = Select(c, options.selected, selection); status != kDone)
        return status;
    Json document;
    const int status = Read(c, selection, options.showSecrets, document);
    if (options.json) {
        c.out << WriteJson(document, 2) << '\n';
        return status;
    }
    bool first = true;
    for (const auto &[name, values] : document.items()) {
        size_t width = 0;
        for (const auto &[key, value] : values.items())
            width = std::max(width, name.size() + 1 + key.size());
        c.out << (first ? "" : "\n") << name << '\n';
        first = false;
        for (const auto &[key, value] : values.items()) {
            const std::string path = Path(name, key);
            const bool masked = value.is_string() && value.get<std::string>() == kMasked && !options.showSecrets;
            c.out << "  " << printable::Escaped(path) << std::string(width - path.size() + 2, ' ')
                  << (masked ? std::string(kMasked) : WriteJson(value)) << '\n';
        }
    }
    return status;
}

int Get(const Context &c, const std::vector<std::string> &keys, bool showSecrets)
{
    for (const std::string &k : keys)
        if (AreaAndKey(k).second.empty()) {
            Error(c, k, _("expected AREA.KEY"));
            return kUsage;
        }
    Selection selection;
    if (int status = Select(c, keys, selection); status != kDone)
        return status;
    Json document;
    const int status = Read(c, selection, showSecrets, document);
    // In the order given; a pattern's keys in the area's order.
    for (const std::string &k : keys) {
        auto [area, key] = AreaAndKey(k);
        if (!document.contains(area))
            continue;
        const Json &values = document[area];
        for (const auto &[name, value] : values.items()) {
            if (!Names(key, name))
                continue;
            // A text as its bytes are (the output is data, as a file's).
            c.out << (value.is_string() ? value.get<std::string>() : WriteJson(value)) << '\n';
        }
    }
    return status;
}

int Set(const Context &context, std::string_view area, const std::vector<std::string> &assignments,
        const ApplyOptions &options)
{
    return WithResult(context, options, [&](const Context &c) {
        if (!KnownArea(c, area))
            return int(kUsage);
        std::vector<std::pair<std::string, Json>> values;
        const std::string prefix = std::string(area) + ".";
        for (const std::string &a : assignments) {
            const size_t eq = a.find('=');
            if (eq == std::string::npos || eq == 0) {
                Error(c, a, _("expected KEY=VALUE"));
                return int(kUsage);
            }
            std::string key = a.substr(0, eq);
            if (key.starts_with(prefix))
                key.erase(0, prefix.size());
            std::string_view text = std::string_view(a).substr(eq + 1);
            std::string given;
            if (SecretAssignment(area, a)) {
                if (text == "-") {
                    if (c.in == nullptr || !std::getline(*c.in, given)) {
                        Error(c, Path(area, key), _("no value on standard input"));
                        return int(kUsage);
                    }
                    text = given;
                } else if (c.person) {
                    Warning(c, Path(area, key),
                            _("a value on the command line can be read by other users (ps, the journal); give "
                              "\"-\" to read it from standard input"));
                }
            }
            auto value = ValueOfArgument(text);
            if (auto *error = std::get_if<DocumentError>(&value)) {
                Error(c, Path(area, key), error->text);
                return int(kUsage);
            }
            values.emplace_back(key, std::move(std::get<Json>(value)));
        }
        std::optional<settings::StoreLock> hold;
        if (!Locked(c, options.check, hold))
            return int(kAgent);
        Edited e {Loaded(c, area), {}};
        if (!e.area)
            return int(kAgent);
        e.before = e.area->values();
        if (int status = Apply(c, *e.area, e.before, values, options, false); status != kDone)
            return status;
        if (int status = Judge(c, *e.area, !options.check); status != kDone)
            return status;
        std::vector<Edited> one;
        one.push_back(std::move(e));
        return options.check ? WouldWrite(c, one, options) : Write(c, one, options);
    });
}

int Export(const Context &c, const std::string &file)
{
    Json document = Json::object();
    for (std::string_view name : c.offered) {
        bool notSetUp = false;
        std::unique_ptr<Area> area = Loaded(c, name, &notSetUp);
        if (notSetUp)
            continue;
        if (!area)
            return kAgent;
        document[std::string(name)] = area->exported();
    }
    const std::string text = WriteJson(document, 2) + "\n";
    if (file.empty() || file == "-") {
        c.out << text;
        c.out.flush();
        return c.out ? kDone : kAgent;
    }
    // The document holds the community in clear: a new file of mode 0600
    // replaces the name; anything but a regular file there is refused.
    if (auto failure = outfile::Replace(file, text)) {
        Error(c, file, failure->text);
        return kUsage;
    }
    return kDone;
}

int Import(const Context &context, std::string_view document, const ImportOptions &options)
{
    return WithResult(context, options, [&](const Context &c) {
        auto parsed = ParseDocument(document, c.offered);
        if (auto *error = std::get_if<DocumentError>(&parsed)) {
            Error(c, error->path, error->text);
            return int(kUsage);
        }
        // Everything is read, applied and judged before anything is written, all
        // under the settings lock when the document is to be stored.
        std::optional<settings::StoreLock> hold;
        if (!Locked(c, options.check, hold))
            return int(kAgent);
        std::vector<Edited> edited;
        int status = kDone;
        for (const AreaEdits &edits : std::get<std::vector<AreaEdits>>(parsed)) {
            bool notSetUp = false;
            Edited e {Loaded(c, edits.area, options.skipAbsent ? &notSetUp : nullptr), {}};
            if (notSetUp)
                continue;
            if (!e.area)
                return int(kAgent);
            e.before = e.area->values();
            status = std::max(status, Apply(c, *e.area, e.before, edits.values, options, true));
            edited.push_back(std::move(e));
        }
        if (status != kDone)
            return status;
        for (const Edited &e : edited)
            status = std::max(status, Judge(c, *e.area, !options.check));
        if (status != kDone)
            return status;
        return options.check ? WouldWrite(c, edited, options) : Write(c, edited, options);
    });
}

namespace {

// Whether the selection names a recorded entry: its area whole, or its key
// (a refusal: its area at all).
bool Selects(const Selection &selection, bool everything, const history::Recorded &e)
{
    if (everything)
        return true;
    auto named = selection.keys.find(e.area);
    if (named == selection.keys.end())
        return false;
    const std::string prefix = e.area + ".";
    const std::string key = e.key.starts_with(prefix) ? e.key.substr(prefix.size()) : e.key;
    for (const std::string &given : named->second)
        if (given.empty() || e.refused || Names(given, key))
            return true;
    return false;
}

Json OrNull(const std::optional<std::string> &text) { return text ? Json(*text) : Json(nullptr); }

} // namespace

int History(const Context &c, const HistoryOptions &o)
{
    Selection selection;
    if (int status = Select(c, o.selected, selection); status != kDone)
        return status;
    std::optional<uint64_t> since;
    if (o.since) {
        since = history::SinceTime(*o.since, std::time(nullptr));
        if (!since) {
            Error(c, "--since " + *o.since,
                  _("not a time (YYYY-MM-DD [HH:MM[:SS]], today, yesterday, now, or -30min, -2h, -1d, -1w)"));
            return kUsage;
        }
    }
    Json list = Json::array();
    const auto failure = c.recorded(since, [&](const history::Recorded &e) {
        if (!Selects(selection, o.selected.empty(), e))
            return;
        if (o.json) {
            list.push_back({{"time", history::TimeText(e.usec)},
                            {"area", e.area},
                            {"key", e.refused ? Json(nullptr) : Json(e.key)},
                            {"old", OrNull(e.old)},
                            {"new", OrNull(e.now)},
                            {"user", e.user},
                            {"uid", e.uid},
                            {"tool", e.tool},
                            {"refused", e.refused},
                            {"reason", e.refused ? Json(e.reason) : Json(nullptr)}});
            return;
        }
        std::string what;
        if (e.refused)
            what = printable::Escaped(e.area) + "  " + _("refused:") + " " + printable::Escaped(e.reason);
        else if (e.old && e.now)
            what = printable::Escaped(e.key) + "  " + printable::Escaped(*e.old) + " -> " + printable::Escaped(*e.now);
        else
            what = printable::Escaped(e.key) + "  " + _("changed");
        c.out << history::TimeText(e.usec) << "  " << what << "  " << printable::Escaped(e.user) << "  "
              << printable::Escaped(e.tool) << '\n';
    });
    if (failure) {
        Error(c, "", i18n::Filled(_("the recorded changes cannot be read: %s"), {*failure}));
        return kAgent;
    }
    if (o.json)
        c.out << WriteJson(list, 2) << '\n';
    return kDone;
}

} // namespace monctl
