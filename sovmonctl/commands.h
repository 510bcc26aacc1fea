// sovmonctl's commands over the offered areas: show, set, export, import.
// Each prints to the streams it is given and answers the exit status.
#pragma once

#include "sovmonctl/area.h"
#include "sovmonctl/history.h"

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monctl {

enum Status {
    kDone = 0,
    kRefused = 1, // refused by a rule; nothing written
    kUsage = 2,   // bad arguments, document, area, key or value type
    kAgent = 3,   // the agent could not be read or written
};

// What the commands work with: the areas this agent's console offers, in the
// console's order (each made by MakeArea), and the catalogue's text of an ID.
// Set and import hold the tools' settings lock (settings/store_lock.h) from
// before they read the areas they write until the last is stored.
struct Context {
    std::vector<std::string_view> offered;
    std::function<std::string(std::string_view id)> text;
    std::ostream &out;
    std::ostream &err;
    // The recorded changes from a time on (history::Read's shape).
    std::function<std::optional<std::string>(std::optional<uint64_t> since,
                                             const std::function<void(const history::Recorded &)> &take)>
        recorded = history::Read;
    // Where set reads a secret given as "-" (none: it cannot).
    std::istream *in = nullptr;
    // Whether a person reads err (a terminal): set warns there that a
    // secret on the command line can be read by other users.
    bool person = false;
    // With -o json: what a command reports besides its output (errors,
    // notes, skipped keys), gathered for its JSON result.
    Json *report = nullptr;
};

struct ShowOptions {
    // Areas, or keys with their area in front (patterns allowed in the
    // instance part: "cpu.cpu*.monitor"); empty: every offered area.
    std::vector<std::string> selected;
    bool json = false;
    bool showSecrets = false;
};
int Show(const Context &context, const ShowOptions &options);

// The bare values of keys (area in front, patterns allowed), one a line.
int Get(const Context &context, const std::vector<std::string> &keys, bool showSecrets);

// How set and import apply and report.
struct ApplyOptions {
    bool check = false; // write nothing; say what would change
    bool diff = false;  // a line per changed key
    bool showSecrets = false;
    bool skipAbsent = false; // keys of hardware this server lacks are skipped, not refused
    bool json = false;       // the result as one JSON object
};

// Whether KEY=VALUE (the area in front of KEY or not) gives a secret of the
// area (known without reading the area).
bool SecretAssignment(std::string_view area, std::string_view assignment);

// KEY=VALUE arguments of set, for one area (a secret's VALUE "-": the first
// line of the context's input): under the settings lock the area
// is read, the values applied to it as it is now, judged and stored.
int Set(const Context &context, std::string_view area, const std::vector<std::string> &assignments,
        const ApplyOptions &options = {});

// The document of every offered area, secrets in clear, to out (file empty
// or "-") or to a new file of mode 0600 that replaces the regular file of
// that name (util/output_file.h): anything else there is refused, kUsage.
// It carries the values the server keeps, not those it derives from its own
// facts; an area not set up on this server is left out with a note.
int Export(const Context &context, const std::string &file);

using ImportOptions = ApplyOptions;
// Applies a document (its text): every area checked first, nothing written
// if one is refused; then the changed areas, each re-read before it is written.
int Import(const Context &context, std::string_view document, const ImportOptions &options);

struct HistoryOptions {
    // Areas, or keys with their area in front, as show takes them; empty:
    // every area. A refused store is shown with its area.
    std::vector<std::string> selected;
    std::optional<std::string> since; // --since TIME (history::SinceTime)
    bool json = false;
};
// The recorded changes, oldest first: a line each (time, key, old -> new,
// user, tool), or a JSON array of them. kAgent when the journal cannot be
// read.
int History(const Context &context, const HistoryOptions &options);

// The text shown for a secret.
inline constexpr std::string_view kMasked = "********";

} // namespace monctl
