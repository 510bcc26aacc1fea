// What a test writes to a tree's standin/faults is checked against the names
// the stand-in knows (standin/base/fault_names.h): a name it does not know
// would be ignored, and the test would test nothing.
#pragma once

#include "standin/base/fault_names.h"

#include <stdexcept>
#include <string>
#include <string_view>

namespace sovtest {

inline constexpr std::string_view kFaultList = "standin/faults";

// Throws std::invalid_argument naming every line of the list that names no
// fault of the stand-in.
inline void requireKnownFaults(std::string_view list)
{
    std::string unknown;
    for (const standin::FaultLine &line : standin::unknownFaultLines(list))
        unknown += " line " + std::to_string(line.number) + " \"" + std::string(line.name) + "\";";
    if (!unknown.empty())
        throw std::invalid_argument("standin/faults names a fault the stand-in does not know:" + unknown +
                                    " see standin/base/fault_names.h");
}

} // namespace sovtest
