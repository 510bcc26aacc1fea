// Storage monitoring settings. The devices are the machine's disks (block
// devices backed by hardware), or the names a test tree lists; the interval
// and each device's error thresholds live in one settings file of the tree,
// replaced whole on every change (see standin/README.md, "Storage settings").
#include "agentlib/hostbase.h"
#include "agentlib/storage_settings.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/settings_file.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *kSource = "storage";
constexpr standin::Log kLog(kSource);
// The list holds at most a name and a line end per device, with comments.
constexpr const char *kDeviceList = "standin/storage_devices";
constexpr size_t kDeviceListCap = 256 * 1024;
constexpr standin::SettingsFile kSettings {kLog, "standin/storage", "standin/storage.lock", "storage-settings",
                                           standin::kDefaultReadCap};
constexpr const char *kSysBlock = "/sys/block";

constexpr size_t kNameMax = SOV_STORAGE_NAME_SIZE - 1;
constexpr LONG kIntervalMin = 1;
constexpr LONG kIntervalMax = 3600;
constexpr LONG kDefaultInterval = 60;
constexpr size_t kThresholdNumbers = 12;

// Recovered errors are routine and not monitored; the others are, with a
// warning before the fatal state. Every kind passes the console's rule
// (fatal > warning >= 0).
constexpr SOV_STORAGE_THRESHOLD kDefaultThreshold {{
    {100, 50, SOV_STORAGE_NOT_MONITORED},
    {10, 3, SOV_STORAGE_MONITORED},
    {10, 3, SOV_STORAGE_MONITORED},
    {3, 1, SOV_STORAGE_MONITORED},
}};

constexpr const char *kBadName = "storage device name left out (1 to 29 bytes, no control characters)";

// A name the tables and the settings file can hold: 1 to 29 bytes, no
// blank at either end, no control character.
bool validName(std::string_view name)
{
    return !name.empty() && name.size() <= kNameMax && standin::trim(name).size() == name.size() &&
           !standin::hasControl(name);
}

// The machine's disks: block devices backed by a device (loop, RAM and
// mapper devices have no device link). Nothing under /sys is read, only
// looked at. False when they cannot be listed (logged).
bool systemDevices(std::vector<std::string> &names)
{
    DIR *dir = opendir(kSysBlock);
    if (dir == nullptr) {
        kLog.sysfail(__LINE__, std::string("cannot list ") + kSysBlock);
        return false;
    }
    while (dirent *e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat st {};
        if (lstat((std::string(kSysBlock) + "/" + name + "/device").c_str(), &st) != 0)
            continue;
        if (validName(name))
            names.push_back(std::move(name));
        else
            kLog.config(__LINE__, std::string(kBadName) + ": " + name.substr(0, 64));
    }
    closedir(dir);
    return true;
}

// The devices, sorted by name, at most SOV_STORAGE_MAX_DEVICES; nullopt when
// they cannot be listed (logged).
std::optional<std::vector<std::string>> listDevices()
{
    std::vector<std::string> devices;
    const standin::ReadResult listed = standin::readBounded(standin::treePath(kDeviceList), kDeviceListCap);
    if (listed.text) {
        // A test tree's devices: one name per line.
        standin::SkippedLines skipped(kSource, kDeviceList);
        for (const standin::Line &line : standin::splitLines(*listed.text)) {
            if (standin::isCommentOrEmpty(line.text))
                continue;
            if (validName(line.text))
                devices.emplace_back(line.text);
            else
                skipped.add(__LINE__, line.number, kBadName);
        }
    } else if (listed.error != standin::ReadError::Missing) {
        kLog.config(__LINE__, std::string("cannot read ") + kDeviceList + ": " + listed.reason());
        return std::nullopt;
    } else if (!systemDevices(devices)) {
        return std::nullopt;
    }
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    if (devices.size() > SOV_STORAGE_MAX_DEVICES) {
        kLog.config(__LINE__, std::to_string(devices.size()) + " storage devices; the first " +
                                  std::to_string(SOV_STORAGE_MAX_DEVICES) + " are kept");
        devices.resize(SOV_STORAGE_MAX_DEVICES);
    }
    return devices;
}

struct Settings {
    LONG interval = kDefaultInterval;
    std::map<std::string, SOV_STORAGE_THRESHOLD> devices; // also devices no longer present
};

bool validThreshold(const SOV_STORAGE_THRESHOLD &t)
{
    return std::all_of(std::begin(t.kind), std::end(t.kind), [](const SOV_STORAGE_KIND &k) {
        return k.enable == SOV_STORAGE_MONITORED || k.enable == SOV_STORAGE_NOT_MONITORED;
    });
}

// Parses one line (neither comment nor empty) into s; an empty string when
// it is fine, else why not.
std::string parseLine(std::string_view line, Settings &s, bool &sawInterval)
{
    const std::vector<std::string_view> w = standin::words(line);
    if (w[0] == "interval") {
        if (sawInterval)
            return "repeated interval";
        auto v = w.size() == 2 ? standin::parseNumber<LONG>(w[1]) : std::nullopt;
        if (!v || *v < kIntervalMin || *v > kIntervalMax)
            return "interval is not a number from 1 to 3600";
        s.interval = *v;
        sawInterval = true;
        return {};
    }
    if (w[0] != "device")
        return "neither interval nor device";
    SOV_STORAGE_THRESHOLD t {};
    LONG *fields[kThresholdNumbers] = {&t.kind[0].fatal,   &t.kind[0].warning, &t.kind[0].enable,  &t.kind[1].fatal,
                                       &t.kind[1].warning, &t.kind[1].enable,  &t.kind[2].fatal,   &t.kind[2].warning,
                                       &t.kind[2].enable,  &t.kind[3].fatal,   &t.kind[3].warning, &t.kind[3].enable};
    for (size_t i = 0; i < kThresholdNumbers; ++i) {
        auto v = i + 1 < w.size() ? standin::parseNumber<LONG>(w[i + 1]) : std::nullopt;
        if (!v)
            return "a device needs twelve 32-bit numbers";
        *fields[i] = *v;
    }
    if (!validThreshold(t))
        return "an enable flag is neither 1 nor 2";
    // The name is the rest of the line, blanks inside it kept.
    const size_t nameWord = kThresholdNumbers + 1;
    std::string_view name = w.size() > nameWord
                                ? standin::trim(line.substr(static_cast<size_t>(w[nameWord].data() - line.data())))
                                : std::string_view {};
    if (!validName(name))
        return "the device name is not 1 to 29 bytes without control characters";
    if (!s.devices.emplace(std::string(name), t).second)
        return "repeated device";
    return {};
}

// The stored settings (defaults when there is no file yet), read under the
// area's lock (the caller's, or shared meanwhile); nullopt when the file is
// refused or breaks a rule (logged with the line).
std::optional<Settings> loadSettings(bool lockHeld)
{
    Settings s;
    bool sawInterval = false;
    auto parse = [&](std::string_view line) { return parseLine(line, s, sawInterval); };
    if (!(lockHeld ? kSettings.parseLines(parse) : kSettings.parseShared(parse)))
        return std::nullopt;
    return s;
}

bool saveSettings(const standin::AreaLock &lock, const Settings &s)
{
    std::string out = "# Storage monitor settings, written by libdevaccess.so.\n"
                      "# device: fatal warning enable of recovered, not-ready, medium and hardware errors, "
                      "then the name\n";
    out += "interval " + std::to_string(s.interval) + "\n";
    for (const auto &[name, t] : s.devices) {
        out += "device";
        for (const SOV_STORAGE_KIND &k : t.kind)
            out += " " + std::to_string(k.fatal) + " " + std::to_string(k.warning) + " " + std::to_string(k.enable);
        out += " " + name + "\n";
    }
    return kSettings.write(lock, out);
}

// Changes the stored settings with edit, from the read to the write under
// the area's exclusive lock, so no other writer's change is lost.
bool changeSettings(const std::function<void(Settings &)> &edit)
{
    auto lock = kSettings.take(standin::Access::Exclusive);
    if (!lock)
        return false;
    auto settings = loadSettings(true);
    if (!settings)
        return false;
    edit(*settings);
    return saveSettings(*lock, *settings);
}

// A name out of a caller's table: its bytes up to the NUL, which must lie
// within the entry.
std::optional<std::string> nameAt(const SOV_STORAGE_NAME *HD, LONG index)
{
    const char *entry = HD[index];
    size_t length = strnlen(entry, SOV_STORAGE_NAME_SIZE);
    if (length == SOV_STORAGE_NAME_SIZE)
        return std::nullopt;
    std::string name(entry, length);
    if (!validName(name))
        return std::nullopt;
    return name;
}

// The fault list's answer for an operation: "<operation>:-1" or ":-2".
std::optional<int> faultResult(const std::string &operation)
{
    if (standin::faultRequested(operation + ":-1"))
        return SOV_STORAGE_ERR_MONITOR;
    if (standin::faultRequested(operation + ":-2"))
        return SOV_STORAGE_ERR_WRITE;
    return std::nullopt;
}

int readThresholdFromFile(LONG *interval, LONG *count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value)
{
    if (interval == nullptr || count == nullptr || HD == nullptr || value == nullptr)
        return 0;
    if (standin::faultRequested("ReadThresholdFromFile"))
        return 0;
    auto devices = listDevices();
    if (!devices)
        return 0;
    auto settings = loadSettings(false);
    if (!settings)
        return 0;
    for (size_t i = 0; i < devices->size(); ++i) {
        const std::string &name = (*devices)[i];
        std::memset(HD[i], 0, SOV_STORAGE_NAME_SIZE);
        std::memcpy(HD[i], name.data(), name.size());
        auto stored = settings->devices.find(name);
        value[i] = stored != settings->devices.end() ? stored->second : kDefaultThreshold;
    }
    *interval = settings->interval;
    *count = static_cast<LONG>(devices->size());
    // A count the caller's tables cannot hold, for tests (the tables hold
    // only the devices read).
    if (auto reported = standin::faultNumber("ReadThresholdFromFile:count"))
        *count = static_cast<LONG>(*reported);
    return 1;
}

// WriteThreshold's arguments for the call log: the interval, the count and
// each device as its name and its twelve numbers (fatal, warning, enable of
// each kind).
std::string writeArguments(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, const SOV_STORAGE_THRESHOLD *value)
{
    std::string out = std::to_string(interval) + ", " + std::to_string(count);
    if (count < 0 || count > SOV_STORAGE_MAX_DEVICES || HD == nullptr || value == nullptr)
        return out;
    for (LONG i = 0; i < count; ++i) {
        out += ", " + std::string(HD[i], strnlen(HD[i], SOV_STORAGE_NAME_SIZE));
        for (const SOV_STORAGE_KIND &k : value[i].kind)
            out += " " + standin::fields(k.fatal, k.warning, k.enable);
    }
    return out;
}

int writeThreshold(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, const SOV_STORAGE_THRESHOLD *value)
{
    if (auto chosen = standin::watchCall("WriteThreshold", [&] { return writeArguments(interval, count, HD, value); }))
        return static_cast<int>(*chosen);
    if (auto fault = faultResult("WriteThreshold"))
        return *fault;
    if (count < 0 || count > SOV_STORAGE_MAX_DEVICES || (count > 0 && (HD == nullptr || value == nullptr))) {
        kLog.config(__LINE__, "WriteThreshold: device count " + std::to_string(count) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    if (interval < kIntervalMin || interval > kIntervalMax) {
        kLog.config(__LINE__, "WriteThreshold: interval " + std::to_string(interval) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    // Everything is checked before anything changes: all or nothing.
    std::map<std::string, SOV_STORAGE_THRESHOLD> given;
    for (LONG i = 0; i < count; ++i) {
        auto name = nameAt(HD, i);
        if (!name || !validThreshold(value[i]) || !given.emplace(*name, value[i]).second) {
            kLog.config(__LINE__, "WriteThreshold: device " + std::to_string(i) +
                                      " has no valid name, a repeated name or an enable flag other than 1 or 2");
            return SOV_STORAGE_ERR_WRITE;
        }
    }
    const bool stored = changeSettings([&](Settings &settings) {
        settings.interval = interval;
        for (auto &[name, t] : given)
            settings.devices[name] = t;
    });
    if (!stored)
        return SOV_STORAGE_ERR_WRITE;
    kLog.info(__LINE__, "storage settings of " + std::to_string(count) + " devices stored, interval " +
                            std::to_string(interval) + " " + standin::changedBy());
    return 0;
}

int resetStorageService(int number)
{
    if (auto fault = faultResult("ResetStorageService"))
        return *fault;
    auto devices = listDevices();
    if (!devices)
        return SOV_STORAGE_ERR_MONITOR;
    if (number < 1 || static_cast<size_t>(number) > devices->size()) {
        kLog.config(__LINE__, "ResetStorageService: no storage device number " + std::to_string(number));
        return SOV_STORAGE_ERR_MONITOR;
    }
    kLog.info(__LINE__, "storage monitor woken: reset device " + std::to_string(number) + " (" +
                            (*devices)[static_cast<size_t>(number - 1)] + ")");
    return 0;
}

int setDefaultStorageService(LONG count, const SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value, int index)
{
    if (auto fault = faultResult("SetDefaultStorageService"))
        return *fault;
    if (HD == nullptr || value == nullptr || count < 0 || count > SOV_STORAGE_MAX_DEVICES || index < 0 ||
        index >= count) {
        kLog.config(__LINE__, "SetDefaultStorageService: device index " + std::to_string(index) + " of " +
                                  std::to_string(count) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    auto name = nameAt(HD, index);
    if (!name) {
        kLog.config(__LINE__, "SetDefaultStorageService: device " + std::to_string(index) + " has no valid name");
        return SOV_STORAGE_ERR_WRITE;
    }
    // Only this device is stored: the caller's other edits stay the caller's.
    if (!changeSettings([&](Settings &settings) { settings.devices[*name] = kDefaultThreshold; }))
        return SOV_STORAGE_ERR_WRITE;
    value[index] = kDefaultThreshold;
    kLog.info(__LINE__, "storage monitor woken: defaults of device " + std::to_string(index + 1) + " (" + *name + ") " +
                            standin::changedBy());
    return 0;
}

} // namespace

extern "C" int ReadThresholdFromFile(LONG *interval, LONG *count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value)
{
    return standin::guarded(kSource, "ReadThresholdFromFile", int {0},
                            [&] { return readThresholdFromFile(interval, count, HD, value); });
}

extern "C" int WriteThreshold(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, const SOV_STORAGE_THRESHOLD *value)
{
    return standin::guarded(kSource, "WriteThreshold", int {SOV_STORAGE_ERR_WRITE},
                            [&] { return writeThreshold(interval, count, HD, value); });
}

extern "C" int ResetStorageService(int number)
{
    return standin::guarded(kSource, "ResetStorageService", int {SOV_STORAGE_ERR_MONITOR},
                            [&] { return resetStorageService(number); });
}

extern "C" int SetDefaultStorageService(LONG, LONG count, const SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value,
                                        int index)
{
    return standin::guarded(kSource, "SetDefaultStorageService", int {SOV_STORAGE_ERR_WRITE},
                            [&] { return setDefaultStorageService(count, HD, value, index); });
}
