// Off-line maintenance utility of the stand-in: whether the utility is
// installed and how the next boot is set live in the small state file
// standin/oflmu (see agent/README.md, "Off-line maintenance utility"). The
// stand-in only records the mode: it never touches a boot loader and never
// restarts anything.
#include "oflmu.h"
#include "hostbase.h"
#include "tree.h"

#include <cerrno>
#include <charconv>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kSource[] = "oflmu";
constexpr char kStateFile[] = "standin/oflmu";

// The pair as the caller gives it and as the state file stores it; it starts as the usual boot, 0
// 0.
struct Mode {
    LONG first = OFLMU_MODE_OFF_FIRST;
    LONG second = 0;
};

// The pairs the utility knows.
bool accepted(LONG first, LONG second)
{
    // Both parse and setMode use this test, so setMode cannot store a pair that the next load
    // would refuse.
    return (first == OFLMU_MODE_OFF_FIRST && second == 0) || (first == OFLMU_MODE_NEXT_BOOT_FIRST && second == 1) ||
           (first == OFLMU_MODE_REBOOT_NOW_FIRST && second == 1);
}

struct State {
    bool installed = true;
    Mode mode;
};

void logLine(DWORD severity, int line, const std::string &message)
{
    SovLog(g_debug_flag | severity, kSource, line, "%s", message.c_str());
}

std::optional<LONG> number(std::string_view word)
{
    LONG value = 0;
    auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (ec != std::errc() || end != word.data() + word.size())
        return std::nullopt;
    return value;
}

// Splits a line at blanks and tabs.
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(" \t\r", pos);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find_first_of(" \t\r", start);
        if (end == std::string_view::npos)
            end = line.size();
        out.push_back(line.substr(start, end - start));
        pos = end;
    }
    return out;
}

// Parses the state file; on a fault, error names the line and what is wrong.
std::optional<State> parse(std::string_view text, std::string &error)
{
    State state;
    bool seenInstalled = false;
    bool seenMode = false;
    int lineNo = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        ++lineNo;
        std::vector<std::string_view> w = words(line);
        if (w.empty() || w[0].starts_with('#'))
            continue;
        const std::string where = "line " + std::to_string(lineNo) + ": ";
        if (w[0] == "installed" && w.size() == 2 && !seenInstalled && (w[1] == "0" || w[1] == "1")) {
            state.installed = w[1] == "1";
            seenInstalled = true;
        } else if (w[0] == "mode" && w.size() == 3 && !seenMode) {
            auto first = number(w[1]);
            auto second = number(w[2]);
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
    auto text = standin::readFile(path);
    if (!text) {
        if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
            return State {};
        logLine(SOV_LOG_SYSFAIL, __LINE__, std::string(op) + ": cannot read " + path);
        return std::nullopt;
    }
    std::string error;
    auto state = parse(*text, error);
    if (!state)
        logLine(SOV_LOG_CONFIG, __LINE__, std::string(op) + ": " + kStateFile + " " + error);
    return state;
}

// Builds the whole text from the state, in the form parse reads. Comments added to the old file by
// hand are not carried over.
bool store(const State &state)
{
    std::string text = "# Off-line maintenance utility of the stand-in agent\n";
    text += "installed " + std::string(state.installed ? "1" : "0") + "\n";
    text += "mode " + std::to_string(state.mode.first) + " " + std::to_string(state.mode.second) + "\n";
    return standin::makeDirs(standin::treePath("standin")) &&
           standin::writeFileAtomic(standin::treePath(kStateFile), text);
}

// The second number decides, so this is true for both 1 1 and 17 1.
bool utilityAtNextBoot(const Mode &mode) { return mode.second == 1; }

} // namespace

extern "C" LONG GetInstallStatus(void)
{
    if (standin::faultRequested("GetInstallStatus")) {
        logLine(0, __LINE__, "GetInstallStatus: failed (standin/faults)");
        return OFLMU_STATUS_UNREADABLE;
    }
    auto state = load("GetInstallStatus");
    if (!state)
        return OFLMU_STATUS_UNREADABLE;
    return state->installed ? 1 : OFLMU_NOT_INSTALLED;
}

extern "C" LONG GetUtlBootMode(LONG *mode)
{
    if (mode == nullptr)
        return 0;
    if (standin::faultRequested("GetUtlBootMode")) {
        logLine(0, __LINE__, "GetUtlBootMode: failed (standin/faults)");
        return 0;
    }
    auto state = load("GetUtlBootMode");
    if (!state)
        return 0;
    *mode = utilityAtNextBoot(state->mode) ? OFLMU_BOOT_UTILITY : 0;
    return 1;
}

extern "C" LONG OFLMUSetMode(LONG first, LONG second)
{
    // One log line per request, saying what became of it.
    const std::string request = "OFLMUSetMode(" + std::to_string(first) + ", " + std::to_string(second) + "): ";
    if (standin::faultRequested("OFLMUSetMode")) {
        logLine(0, __LINE__, request + "failed (standin/faults)");
        return 1;
    }
    if (!accepted(first, second)) {
        logLine(SOV_LOG_CONFIG, __LINE__, request + "refused, not a mode pair (0 0, 1 1 or 17 1)");
        return 1;
    }
    auto state = load("OFLMUSetMode");
    if (!state) {
        logLine(SOV_LOG_CONFIG, __LINE__, request + "refused, the state cannot be read");
        return 1;
    }
    if (!state->installed) {
        logLine(SOV_LOG_CONFIG, __LINE__, request + "refused, the utility is not installed");
        return 1;
    }
    state->mode = {first, second};
    if (!store(*state)) {
        logLine(SOV_LOG_SYSFAIL, __LINE__, request + "cannot write " + standin::treePath(kStateFile));
        return 1;
    }
    const char *what = first == OFLMU_MODE_REBOOT_NOW_FIRST
                           ? "set, the utility starts at the next boot (a reboot follows)"
                       : utilityAtNextBoot(state->mode) ? "set, the utility starts at the next boot"
                                                        : "set, the next boot is as usual";
    logLine(0, __LINE__, request + what);
    return 0;
}
