// sovmonctl's commands over the offered areas: show, set, export, import.
// Each prints to the streams it is given and answers the exit status.
#pragma once

#include "sovmonctl/area.h"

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
// console's order, a way to make a new (not loaded) area object, and the
// catalogue's text of an ID.
struct Context {
    std::vector<std::string_view> offered;
    std::function<std::unique_ptr<Area>(std::string_view name)> make = MakeArea;
    std::function<std::string(std::string_view id)> text;
    std::ostream &out;
    std::ostream &err;
};

struct ShowOptions {
    std::vector<std::string> areas; // empty: every offered one
    bool json = false;
    bool showSecrets = false;
};
int Show(const Context &context, const ShowOptions &options);

// KEY=VALUE arguments of set, for one area.
int Set(const Context &context, std::string_view area, const std::vector<std::string> &assignments);

// The document of every offered area, secrets in clear, to out (file empty
// or "-") or to a new file of mode 0600 that replaces the regular file of
// that name (util/output_file.h): anything else there is refused, kUsage.
int Export(const Context &context, const std::string &file);

struct ImportOptions {
    bool check = false;
    bool diff = false;
    bool showSecrets = false;
};
// Applies a document (its text): every area checked first, nothing written
// if one is refused; then the changed areas, each re-read before it is written.
int Import(const Context &context, std::string_view document, const ImportOptions &options);

// The text shown for a secret.
inline constexpr std::string_view kMasked = "********";

} // namespace monctl
