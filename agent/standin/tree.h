// Helpers shared by the stand-in agent libraries: where the agent tree is,
// atomic file replacement (atomic.h), and the test-only fault list. Not part
// of the ABI.
#pragma once

#include "atomic.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace standin {

// The agent directory. Normally the configured install directory; the
// variable SOV_STANDIN_ROOT points the stand-in at another tree (used by
// in-process unit tests only; the programs never set it).
std::string agentDir();

// agentDir() + "/" + relative.
std::string treePath(std::string_view relative);

// Whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string &path);

// True when the operation is listed in <tree>/standin/faults (one name per
// line). Lets end-to-end tests make a chosen service fail.
bool faultRequested(std::string_view operation);

} // namespace standin
