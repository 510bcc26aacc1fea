// JSON text in and out, for documents that people write by hand and that
// programs generate, and for values that hold any bytes.
//
// Bytes: a string may hold any bytes but NUL. Well-formed UTF-8 is written
// as it is; each byte that is not part of it is written as the lone
// surrogate escape \udc80..\udcff of its value (as Python's
// "surrogateescape" reads it), and read back as that byte. A pair of
// surrogate escapes is the one character it always is.
//
// Reading builds objects in time linear in their members (appended, never
// looked up), and refuses what no document of ours holds: nesting deeper
// than kMaxDepth, more than kMaxEntries keys and list elements, a key twice
// in one object, a NUL in a string. A syntax error names its line and
// column.
#pragma once

#include "sovmonctl/area.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace monctl {

inline constexpr size_t kMaxDepth = 64;
inline constexpr size_t kMaxEntries = 1'000'000;

// Why a text was not read. path: the keys down to where it was found, joined
// by dots ("cpu.sampling"), empty at the top; line and column (from 1, the
// column in bytes) where the text is not JSON, else 0.
struct JsonError {
    std::string path;
    std::string text;
    size_t line = 0;
    size_t column = 0;
};

std::variant<Json, JsonError> ReadJson(std::string_view text);

// The JSON text of a value, as nlohmann's dump(indent) lays it out (indent
// < 0: on one line), strings written as above; besides the escapes JSON
// needs, DEL and the C1 controls are escaped too, so that the text can go
// to a terminal as it is.
std::string WriteJson(const Json &value, int indent = -1);

} // namespace monctl
