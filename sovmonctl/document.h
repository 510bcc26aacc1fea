// The settings document export writes and import reads: one JSON object of
// areas, each an object of keys (relative to the area) and values.
#pragma once

#include "sovmonctl/area.h"

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace monctl {

// What one area of a document asks for: its keys and values, as written.
struct AreaEdits {
    std::string_view area; // one of AreaNames()
    std::vector<std::pair<std::string, Json>> values;
};

// Why a document cannot be used (a usage error); the path names the area or
// the key ("cpu", "cpu.sampling") when there is one.
struct DocumentError {
    std::string path;
    std::string text;
};

// Reads a document: a JSON object whose members are offered areas, each a
// JSON object. The areas come back in the console's order (AreaNames()),
// whatever their order in the text. A key or an area written twice, a NUL in
// a string, nesting deeper than documents go or more keys than they hold is
// refused (sovmonctl/json_text.h); a text that is not JSON is named by the
// line and column where it stops being JSON.
std::variant<std::vector<AreaEdits>, DocumentError> ParseDocument(std::string_view text,
                                                                  std::span<const std::string_view> offered);

// A command-line value: JSON when it parses as JSON, else the text itself;
// the error when it is JSON that no value may be (a string with a NUL).
std::variant<Json, DocumentError> ValueOfArgument(std::string_view text);

} // namespace monctl
