// The fault list of a tree (standin/faults), as every service asks it.
#include "standin/base/fault_names.h"
#include "standin/base/logging.h"
#include "standin/base/tree.h"

#include <string>

namespace standin {

namespace {

constexpr const char *kSource = "faults";

// What was logged already in this process: a list read again and again (every
// operation reads it) names each unknown line of a tree once, whichever
// library reads it.
bool firstTime(const std::string &what) { return SovStandinFirstTime(what.data(), what.size()) == 1; }

} // namespace

void checkAskedFor(std::string_view name, bool known)
{
    if (!known && firstTime("asked " + std::string(name)))
        logLine(kSource, SOV_LOG_CONFIG, __LINE__,
                "\"" + std::string(name) + "\" is asked for but is not a fault the stand-in lists");
}

std::optional<std::string> readFaultList()
{
    const std::string path = treePath("standin/faults");
    auto text = readFile(path, kFaultsCap);
    if (!text)
        return std::nullopt;
    for (const FaultLine &line : faultLines(*text))
        if (!knownFault(line.name) &&
            firstTime(path + " " + std::to_string(line.number) + " " + std::string(line.name)))
            logLine(kSource, SOV_LOG_CONFIG, __LINE__,
                    "standin/faults line " + std::to_string(line.number) + ": \"" + std::string(line.name) +
                        "\" is not a fault the stand-in knows; ignored");
    return text;
}

bool faultRequested(std::string_view operation)
{
    checkAskedFor(operation, knownFault(operation));
    auto text = readFaultList();
    if (!text)
        return false;
    for (const FaultLine &line : faultLines(*text))
        if (line.name == operation)
            return true;
    return false;
}

} // namespace standin
