// RAID controller monitoring settings: the RAID monitor daemon's settings file
// data/sovraidmon.inf, in the format raidsvcsetup -install writes (see
// standin/README.md, "RAID controller settings").
#include "agentlib/hostbase.h"
#include "agentlib/mylex_settings.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace {

constexpr const char *kSource = "mylex";
constexpr const char *kSettingsFile = "data/sovraidmon.inf";
constexpr size_t kMaxFileSize = 64 * 1024;

constexpr standin::Log kLog(kSource);

// Where a value stands in the file's text.
struct Value {
    size_t begin;
    size_t end;
};

// The settings file split into its values, by section and key. nullopt (with
// the reason) when it is not a settings file: a line that is neither a section
// header, a key=value line nor blank, a key outside any section, or a key
// given twice in its section.
using Settings = std::map<std::pair<std::string, std::string>, Value>;

std::optional<Settings> parse(const std::string &text, std::string &why)
{
    Settings out;
    std::string section;
    bool inSection = false;
    for (const standin::Line &l : standin::splitLines(text)) {
        std::string_view line = l.text;
        const size_t lineEnd = l.offset + line.size();
        if (line.empty()) {
            // A blank line separates groups.
        } else if (line.front() == '[' && line.back() == ']' && line.size() > 2) {
            section = std::string(line.substr(1, line.size() - 2));
            inSection = true;
        } else if (size_t eq = line.find('='); eq != std::string_view::npos && eq > 0 && inSection) {
            auto [it, added] =
                out.emplace(std::pair {section, std::string(line.substr(0, eq))}, Value {l.offset + eq + 1, lineEnd});
            if (!added) {
                why = "line " + std::to_string(l.number) + ": key given twice";
                return std::nullopt;
            }
        } else {
            why = "line " + std::to_string(l.number) + ": not a section, key or blank line";
            return std::nullopt;
        }
    }
    return out;
}

std::optional<std::string_view> valueOf(const std::string &text, const Settings &s, const char *section,
                                        const char *key)
{
    auto it = s.find({section, key});
    if (it == s.end())
        return std::nullopt;
    return std::string_view(text).substr(it->second.begin, it->second.end - it->second.begin);
}

struct NumberSetting {
    const char *section;
    const char *key;
    LONG SOV_MYLEX_DATA::*member; // or null for an entry of hdGroup
    int hdIndex;
};
constexpr NumberSetting kNumbers[] = {
    {"ClearTime", "ClearTime", &SOV_MYLEX_DATA::clearTime, -1},
    {"Hd Group", "SoftErrorFatal", nullptr, 0},
    {"Hd Group", "SoftErrorWarning", nullptr, 1},
    {"Hd Group", "SoftErrorMonitor", nullptr, 2},
    {"Hd Group", "HardErrorFatal", nullptr, 3},
    {"Hd Group", "HardErrorWarning", nullptr, 4},
    {"Hd Group", "HardErrorMonitor", nullptr, 5},
    {"Hd Group", "ParityErrorFatal", nullptr, 6},
    {"Hd Group", "ParityErrorWarning", nullptr, 7},
    {"Hd Group", "ParityErrorMonitor", nullptr, 8},
    {"Hd Group", "MiscErrorFatal", nullptr, 9},
    {"Hd Group", "MiscErrorWarning", nullptr, 10},
    {"Hd Group", "MiscErrorMonitor", nullptr, 11},
    {"ErrorLog", "LimitLogSize", &SOV_MYLEX_DATA::limitLogSize, -1},
    {"ErrorLog", "TruncateSize", &SOV_MYLEX_DATA::truncateSize, -1},
    {"Linux common", "Cycle", &SOV_MYLEX_DATA::cycle, -1},
};

struct TextSetting {
    const char *key;
    size_t offset;
    size_t size;
};
constexpr TextSetting kTexts[] = {
    {"DAC960DrvVer", offsetof(SOV_MYLEX_DATA, drvVer), sizeof(SOV_MYLEX_DATA::drvVer)},
    {"DAC960ProcDir", offsetof(SOV_MYLEX_DATA, procDir), sizeof(SOV_MYLEX_DATA::procDir)},
    {"LogFile", offsetof(SOV_MYLEX_DATA, logFile), sizeof(SOV_MYLEX_DATA::logFile)},
    {"DatFile", offsetof(SOV_MYLEX_DATA, datFile), sizeof(SOV_MYLEX_DATA::datFile)},
};

enum class Load { Ok, Missing, Broken };

// Reads and checks the whole file into the record: every setting the daemon
// needs is there, numbers are 32-bit numbers and texts fit their fields. A
// file that is no regular file of the tree (a link, a FIFO, a device) cannot
// be opened; one larger than 64 KiB is broken. Each failure is logged once.
Load load(std::string &text, Settings &settings, SOV_MYLEX_DATA &record)
{
    const std::string path = standin::treePath(kSettingsFile);
    standin::ReadResult read = standin::readBounded(path, kMaxFileSize);
    std::string why;
    if (read.error == standin::ReadError::TooLarge) {
        why = read.reason();
    } else if (!read.text) {
        kLog.sysfail(__LINE__, "cannot open " + path + ": " + read.reason());
        return Load::Missing;
    } else {
        text = std::move(*read.text);
    }
    std::optional<Settings> parsed;
    if (why.empty())
        parsed = parse(text, why);
    if (parsed) {
        settings = std::move(*parsed);
        for (const NumberSetting &n : kNumbers) {
            auto v = valueOf(text, settings, n.section, n.key);
            auto number = v ? standin::parseNumber<LONG>(*v) : std::nullopt;
            if (!number) {
                why = std::string("[") + n.section + "] " + n.key + (v ? " is not a number" : " is missing");
                break;
            }
            if (n.member != nullptr)
                record.*n.member = *number;
            else
                record.hdGroup[n.hdIndex] = *number;
        }
    }
    if (why.empty()) {
        for (const TextSetting &t : kTexts) {
            auto v = valueOf(text, settings, "Linux common", t.key);
            if (!v || v->size() >= t.size || v->find('\0') != std::string_view::npos) {
                why = std::string("[Linux common] ") + t.key + (v ? " is too long" : " is missing");
                break;
            }
            char *field = reinterpret_cast<char *>(&record) + t.offset;
            std::memset(field, 0, t.size);
            std::memcpy(field, v->data(), v->size());
        }
    }
    if (!why.empty()) {
        kLog.config(__LINE__, path + ": " + why);
        return Load::Broken;
    }
    return Load::Ok;
}

int readThresholds(SOV_MYLEX_DATA *data)
{
    if (data == nullptr || standin::faultRequested("Mylex_ReadThresholdFromFile"))
        return MYLEX_READ_FAILED;
    std::string text;
    Settings settings;
    SOV_MYLEX_DATA record {};
    switch (load(text, settings, record)) {
    case Load::Missing:
        return MYLEX_READ_OPEN_FAILED;
    case Load::Broken:
        return MYLEX_READ_FAILED;
    case Load::Ok:
        break;
    }
    // The caller's reserved bytes are not written.
    std::memcpy(data, &record, offsetof(SOV_MYLEX_DATA, reserved));
    data->cycle = record.cycle;
    return MYLEX_READ_OK;
}

int reset(LONG cycle)
{
    if (auto chosen = standin::watchCall("ResetMylexService", [&] { return std::to_string(cycle); }))
        return static_cast<int>(*chosen);
    if (cycle < MYLEX_CYCLE_MIN || cycle > MYLEX_CYCLE_MAX)
        return MYLEX_RESET_RANGE;
    std::string text;
    Settings settings;
    SOV_MYLEX_DATA record {};
    if (load(text, settings, record) != Load::Ok) {
        kLog.config(__LINE__, std::string("no valid ") + kSettingsFile + " to store the interval in");
        return MYLEX_RESET_WRITE;
    }
    // Only the value of the Cycle line changes; every other byte stays.
    const Value at = settings.at({"Linux common", "Cycle"});
    std::string updated = text.substr(0, at.begin) + std::to_string(cycle) + text.substr(at.end);
    if (standin::faultRequested("ResetMylexService:-2") ||
        !standin::writeFileAtomic(standin::treePath(kSettingsFile), updated)) {
        kLog.sysfail(__LINE__, std::string("cannot write ") + kSettingsFile);
        return MYLEX_RESET_WRITE;
    }
    // The daemon follows the agent log; it is never signalled by a process
    // id read from a file.
    if (standin::faultRequested("ResetMylexService:-1")) {
        kLog.sysfail(__LINE__, "SOVraidmon did not take Cycle=" + std::to_string(cycle));
        return MYLEX_RESET_DAEMON;
    }
    kLog.info(__LINE__, "SOVraidmon reload: Cycle=" + std::to_string(cycle) + " " + standin::changedBy());
    return MYLEX_RESET_OK;
}

} // namespace

extern "C" int Mylex_ReadThresholdFromFile(SOV_MYLEX_DATA *data)
{
    return standin::guarded(kSource, "Mylex_ReadThresholdFromFile", int {MYLEX_READ_FAILED},
                            [&] { return readThresholds(data); });
}

extern "C" int ResetMylexService(LONG cycle)
{
    return standin::guarded(kSource, "ResetMylexService", int {MYLEX_RESET_WRITE}, [&] { return reset(cycle); });
}
