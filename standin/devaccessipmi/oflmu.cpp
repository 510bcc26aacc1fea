// Off-line maintenance utility of the stand-in: whether the utility is
// installed and how the next boot is set live in the small state file
// standin/oflmu (see standin/README.md, "Off-line maintenance utility"). The
// stand-in only records the mode: it never touches a boot loader and never
// restarts anything.
#include "agentlib/oflmu.h"
#include "agentlib/hostbase.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr char kSource[] = "oflmu";
constexpr char kStateFile[] = "standin/oflmu";

struct Mode {
    LONG first = OFLMU_MODE_OFF_FIRST;
    LONG second = 0;
};

// The pairs the utility knows.
bool accepted(LONG first, LONG second)
{
    return (first == OFLMU_MODE_OFF_FIRST && second == 0) || (first == OFLMU_MODE_NEXT_BOOT_FIRST && second == 1) ||
           (first == OFLMU_MODE_REBOOT_NOW_FIRST && second == 1);
}

struct State {
    bool installed = true;
    Mode mode;
};

// The state file holds two short lines and perhaps a comment.
constexpr size_t kStateFileCap = 4096;

constexpr standin::Log kLog(kSource);

// Parses the state file; on a fault, error names the line and what is wrong.
std::optional<State> parse(std::string_view text, std::string &error)
{
    State state;
    bool seenInstalled = false;
    bool seenMode = false;
    for (const standin::Line &line : standin::splitLines(text)) {
        if (standin::isCommentOrEmpty(line.text))
            continue;
        std::vector<std::string_view> w = standin::words(line.text);
        const std::string where = "line " + std::to_string(line.number) + ": ";
        if (w[0] == "installed" && w.size() == 2 && !seenInstalled && (w[1] == "0" || w[1] == "1")) {
            state.installed = w[1] == "1";
            seenInstalled = true;
        } else if (w[0] == "mode" && w.size() == 3 && !seenMode) {
            auto first = standin::parseNumber<LONG>(w[1]);
            auto second = standin::parseNumber<LONG>(w[2]);
            if (!first || !second || !accepted(*first, *second)) {
                error = where + "not a mode pair (0 0, 1 1 or 17 1)";
                return std::nullopt;
            }
            state.mode = {*first, *second};
            seenMode = true;
        } else {
            error = where + "expected \"installed 0|1\" or \"mode <first> <second>\", each once";
            return std::nullopt;
        }
    }
    return state;
}

// The state, or nullopt (logged) when the file is there but cannot be used.
// No file is a new tree: installed, mode 0 0.
std::optional<State> load(const char *op)
{
    const std::string path = standin::treePath(kStateFile);
    standin::ReadResult read = standin::readBounded(path, kStateFileCap);
    if (!read.text) {
        if (read.error == standin::ReadError::Missing)
            return State {};
        kLog.sysfail(__LINE__, std::string(op) + ": cannot read " + path + ": " + read.reason());
        return std::nullopt;
    }
    std::string error;
    auto state = parse(*read.text, error);
    if (!state)
        kLog.config(__LINE__, std::string(op) + ": " + kStateFile + " " + error);
    return state;
}

bool store(const State &state)
{
    std::string text = "# Off-line maintenance utility of the stand-in agent\n";
    text += "installed " + std::string(state.installed ? "1" : "0") + "\n";
    text += "mode " + std::to_string(state.mode.first) + " " + std::to_string(state.mode.second) + "\n";
    return standin::makeDirs(standin::treePath("standin")) &&
           standin::writeFileAtomic(standin::treePath(kStateFile), text);
}

bool utilityAtNextBoot(const Mode &mode) { return mode.second == 1; }

LONG installStatus()
{
    if (standin::faultRequested("GetInstallStatus")) {
        kLog.info(__LINE__, "GetInstallStatus: failed (standin/faults)");
        return OFLMU_STATUS_UNREADABLE;
    }
    auto state = load("GetInstallStatus");
    if (!state)
        return OFLMU_STATUS_UNREADABLE;
    return state->installed ? 1 : OFLMU_NOT_INSTALLED;
}

LONG bootMode(LONG *mode)
{
    if (mode == nullptr)
        return 0;
    if (standin::faultRequested("GetUtlBootMode")) {
        kLog.info(__LINE__, "GetUtlBootMode: failed (standin/faults)");
        return 0;
    }
    auto state = load("GetUtlBootMode");
    if (!state)
        return 0;
    *mode = utilityAtNextBoot(state->mode) ? OFLMU_BOOT_UTILITY : 0;
    return 1;
}

LONG setMode(LONG first, LONG second)
{
    // One log line per request, saying what became of it.
    const std::string request = "OFLMUSetMode(" + std::to_string(first) + ", " + std::to_string(second) + "): ";
    if (auto chosen =
            standin::watchCall("OFLMUSetMode", [&] { return std::to_string(first) + ", " + std::to_string(second); })) {
        kLog.info(__LINE__, request + "answered " + std::to_string(*chosen) + " (standin/faults)");
        return static_cast<LONG>(*chosen);
    }
    if (standin::faultRequested("OFLMUSetMode")) {
        kLog.info(__LINE__, request + "failed (standin/faults)");
        return 1;
    }
    if (!accepted(first, second)) {
        kLog.config(__LINE__, request + "refused, not a mode pair (0 0, 1 1 or 17 1)");
        return 1;
    }
    auto state = load("OFLMUSetMode");
    if (!state) {
        kLog.config(__LINE__, request + "refused, the state cannot be read");
        return 1;
    }
    if (!state->installed) {
        kLog.config(__LINE__, request + "refused, the utility is not installed");
        return 1;
    }
    state->mode = {first, second};
    if (!store(*state)) {
        kLog.sysfail(__LINE__, request + "cannot write " + standin::treePath(kStateFile));
        return 1;
    }
    const char *what = first == OFLMU_MODE_REBOOT_NOW_FIRST
                           ? "set, the utility starts at the next boot (a reboot follows)"
                       : utilityAtNextBoot(state->mode) ? "set, the utility starts at the next boot"
                                                        : "set, the next boot is as usual";
    kLog.info(__LINE__, request + what + " " + standin::changedBy());
    return 0;
}

} // namespace

extern "C" LONG GetInstallStatus(void)
{
    return standin::guarded(kSource, "GetInstallStatus", LONG {OFLMU_STATUS_UNREADABLE},
                            [] { return installStatus(); });
}

extern "C" LONG GetUtlBootMode(LONG *mode)
{
    return standin::guarded(kSource, "GetUtlBootMode", LONG {0}, [&] { return bootMode(mode); });
}

extern "C" LONG OFLMUSetMode(LONG first, LONG second)
{
    return standin::guarded(kSource, "OFLMUSetMode", LONG {1}, [&] { return setMode(first, second); });
}
