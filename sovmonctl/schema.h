// The JSON Schema (draft 2020-12) of the documents that show, export and
// import exchange, generated from the key tables: kinds, bounds, choices,
// the console's labels, per-instance patterns, derived and secret keys.
#pragma once

#include "sovmonctl/commands.h"

namespace monctl {

// The schema of the offered areas' documents, with the labels in the
// catalogue's language.
Json SchemaOf(const Context &context);
int Schema(const Context &context);

} // namespace monctl
