#include "sovmonctl/commands.h"

#include "settings/store_lock.h"
#include "sovmonctl/document.h"
#include "util/i18n.h"
#include "util/output_file.h"

#include <algorithm>
#include <csignal>
#include <ctime>
#include <ostream>

namespace monctl {

namespace {

void Error(const Context &c, std::string_view path, std::string_view text)
{
    c.err << "sovmonctl: ";
    if (!path.empty())
        c.err << path << ": ";
    c.err << text << '\n';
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
// cannot be read.
std::unique_ptr<Area> Loaded(const Context &c, std::string_view name)
{
    std::unique_ptr<Area> area = c.make(name);
    if (!area) {
        Error(c, name, _("no adapter for this area in this program"));
        return nullptr;
    }
    if (auto failure = area->load()) {
        Error(c, name, Text(c, *failure));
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

// One area on its way to the agent: the object with the edits applied and
// what it showed before them.
struct Edited {
    std::unique_ptr<Area> area;
    Json before;
};

// Applies the values to a loaded area. kUsage and kRefused (a value the key
// does not take) print their reason with the key's path.
int Apply(const Context &c, Area &area, const std::vector<std::pair<std::string, Json>> &values)
{
    int status = kDone;
    for (const auto &[key, value] : values) {
        const std::string path = Path(area.name(), key);
        auto error = area.set(key, value);
        if (!error)
            continue;
        Error(c, path, error->kind == SetError::kUnknownKey ? _("no such key") : error->text);
        status = std::max(status, error->kind == SetError::kBadValue ? int(kRefused) : int(kUsage));
    }
    return status;
}

// The model's check, its refusal printed with the keys that changed (the area
// when none did): kRefused or kDone.
int Judge(const Context &c, const Area &area)
{
    auto refusal = area.check();
    if (!refusal)
        return kDone;
    std::string paths;
    for (const std::string &key : area.changes())
        paths += (paths.empty() ? "" : ", ") + Path(area.name(), key);
    Error(c, paths.empty() ? std::string(area.name()) : paths, Text(c, *refusal));
    return kRefused;
}

// Stores the area; every message on the way is printed. True when all of it
// was stored (a store may go on past a failed write and still answer true).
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

void PrintDiff(const Context &c, const Edited &e, bool showSecrets)
{
    const Json after = Shown(*e.area, showSecrets);
    const Json before = Masked(*e.area, e.before, showSecrets);
    for (const std::string &key : e.area->changes()) {
        const Json old = before.contains(key) ? before[key] : Json(nullptr);
        const Json now = after.contains(key) ? after[key] : Json(nullptr);
        c.out << "  " << Path(e.area->name(), key) << ": " << old.dump() << " -> " << now.dump() << '\n';
    }
}

// Keys given a new value that the area's model leaves as they were (the
// community while SNMP is off, say: the console does not store it then) are
// named, so that "unchanged" is not read as the value taken.
void NoteKept(const Context &c, const Edited &e)
{
    const Json now = e.area->values();
    const std::vector<std::string> changed = e.area->changes();
    for (const auto &[key, value] : now.items()) {
        const bool same = e.before.contains(key) && e.before[key] == value;
        if (!same && std::find(changed.begin(), changed.end(), key) == changed.end())
            Error(c, Path(e.area->name(), key), _("left as it was: the console does not store it with these values"));
    }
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
    std::vector<std::string> stored, missed;
    for (const std::string &key : e.area->changes()) {
        const bool kept = wanted.contains(key) && held.contains(key) && wanted[key] == held[key];
        (kept ? stored : missed).push_back(Path(name, key));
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
// The areas stored are printed as "changed" (then shown goes on with them).
// A failed store ends the run, naming what of the area and before it was
// stored. A signal that arrives meanwhile ends the run once the area being
// stored is stored, naming the areas stored and those not.
int Write(const Context &c, std::vector<Edited> &edited, const std::function<void(const Edited &)> &shown)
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
        NoteKept(c, e);
        if (e.area->changes().empty()) {
            c.out << name << ": unchanged\n";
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
        c.out << name << ": changed\n";
        shown(e);
        if (int s = stopped(i + 1))
            return s;
    }
    return status;
}

// The settings lock for a set or an import; null (the failure printed) when
// it cannot be taken. A context without a lock holds nothing.
std::optional<std::shared_ptr<void>> Locked(const Context &c)
{
    if (!c.lock)
        return std::shared_ptr<void>();
    std::string why;
    std::shared_ptr<void> hold = c.lock(why);
    if (!hold) {
        Error(c, "", i18n::Filled(_("the settings lock cannot be taken: %s"), {why}));
        return std::nullopt;
    }
    return hold;
}

} // namespace

std::shared_ptr<void> TakeSettingsLock(std::string &why)
{
    auto lock = settings::StoreLock::Take(why);
    if (!lock)
        return nullptr;
    return std::make_shared<settings::StoreLock>(std::move(*lock));
}

int Show(const Context &c, const ShowOptions &options)
{
    std::vector<std::string_view> names;
    for (const std::string &a : options.areas)
        if (!KnownArea(c, a))
            return kUsage;
    for (std::string_view area : c.offered)
        if (options.areas.empty() || std::find(options.areas.begin(), options.areas.end(), area) != options.areas.end())
            names.push_back(area);

    int status = kDone;
    Json document = Json::object();
    for (std::string_view name : names) {
        std::unique_ptr<Area> area = Loaded(c, name);
        if (!area) {
            status = kAgent;
            continue;
        }
        document[std::string(name)] = Shown(*area, options.showSecrets);
    }
    if (options.json) {
        c.out << document.dump(2) << '\n';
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
            c.out << "  " << path << std::string(width - path.size() + 2, ' ')
                  << (masked ? std::string(kMasked) : value.dump()) << '\n';
        }
    }
    return status;
}

int Set(const Context &c, std::string_view area, const std::vector<std::string> &assignments)
{
    if (!KnownArea(c, area))
        return kUsage;
    std::vector<std::pair<std::string, Json>> values;
    const std::string prefix = std::string(area) + ".";
    for (const std::string &a : assignments) {
        const size_t eq = a.find('=');
        if (eq == std::string::npos || eq == 0) {
            Error(c, a, _("expected KEY=VALUE"));
            return kUsage;
        }
        std::string key = a.substr(0, eq);
        if (key.starts_with(prefix))
            key.erase(0, prefix.size());
        values.emplace_back(key, ValueOfArgument(std::string_view(a).substr(eq + 1)));
    }
    const auto hold = Locked(c);
    if (!hold)
        return kAgent;
    Edited e {Loaded(c, area), {}};
    if (!e.area)
        return kAgent;
    e.before = e.area->values();
    if (int status = Apply(c, *e.area, values); status != kDone)
        return status;
    if (int status = Judge(c, *e.area); status != kDone)
        return status;
    std::vector<Edited> one;
    one.push_back(std::move(e));
    return Write(c, one, [](const Edited &) {});
}

int Export(const Context &c, const std::string &file)
{
    Json document = Json::object();
    for (std::string_view name : c.offered) {
        std::unique_ptr<Area> area = Loaded(c, name);
        if (!area)
            return kAgent;
        document[std::string(name)] = area->values();
    }
    const std::string text = document.dump(2) + "\n";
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

int Import(const Context &c, std::string_view document, const ImportOptions &options)
{
    auto parsed = ParseDocument(document, c.offered);
    if (auto *error = std::get_if<DocumentError>(&parsed)) {
        Error(c, error->path, error->text);
        return kUsage;
    }
    // Everything is read, applied and judged before anything is written, all
    // under the settings lock when the document is to be stored.
    std::optional<std::shared_ptr<void>> hold = std::shared_ptr<void>();
    if (!options.check)
        hold = Locked(c);
    if (!hold)
        return kAgent;
    std::vector<Edited> edited;
    int status = kDone;
    for (const AreaEdits &edits : std::get<std::vector<AreaEdits>>(parsed)) {
        Edited e {Loaded(c, edits.area), {}};
        if (!e.area)
            return kAgent;
        e.before = e.area->values();
        status = std::max(status, Apply(c, *e.area, edits.values));
        edited.push_back(std::move(e));
    }
    if (status != kDone)
        return status;
    for (const Edited &e : edited)
        status = std::max(status, Judge(c, *e.area));
    if (status != kDone)
        return status;

    if (options.check) {
        for (const Edited &e : edited) {
            NoteKept(c, e);
            const bool changes = !e.area->changes().empty();
            c.out << e.area->name() << (changes ? ": would change\n" : ": unchanged\n");
            if (options.diff)
                PrintDiff(c, e, options.showSecrets);
        }
        return kDone;
    }
    return Write(c, edited, [&](const Edited &e) {
        if (options.diff)
            PrintDiff(c, e, options.showSecrets);
    });
}

} // namespace monctl
