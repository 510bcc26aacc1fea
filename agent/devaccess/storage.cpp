// Storage monitoring settings. The devices are the machine's disks (block
// devices backed by hardware), or the names a test tree lists; the interval
// and each device's error thresholds live in one settings file of the tree,
// replaced whole on every change (see agent/README.md, "Storage settings").
#include "hostbase.h"
#include "records.h"
#include "storage_settings.h"
#include "tree.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

namespace {

constexpr const char *kSource = "storage";
// A readable list file replaces the scan of /sys/block altogether. If it holds no names, the
// machine counts as having no devices.
constexpr const char *kDeviceList = "standin/storage_devices";
constexpr const char *kSettingsFile = "standin/storage";
// The lock has a file of its own because the settings file is replaced on every change.
constexpr const char *kLockFile = "standin/storage.lock";
constexpr const char *kFormat = "storage-settings";
constexpr const char *kSysBlock = "/sys/block";

// One byte of each table entry is kept for the closing NUL.
constexpr size_t kNameMax = SOV_STORAGE_NAME_SIZE - 1;
// parseLine and WriteThreshold both check against this range, so an interval that was stored can
// be loaded again. The message in parseLine spells the numbers out and has to follow a change
// here.
constexpr LONG kIntervalMin = 1;
constexpr LONG kIntervalMax = 3600;
constexpr LONG kDefaultInterval = 60;

// Recovered errors are routine and not monitored; the others are, with a
// warning before the fatal state. Every kind passes the console's rule
// (fatal > warning >= 0).
constexpr SOV_STORAGE_THRESHOLD kDefaultThreshold {{
    {100, 50, SOV_STORAGE_NOT_MONITORED},
    {10, 3, SOV_STORAGE_MONITORED},
    {10, 3, SOV_STORAGE_MONITORED},
    {3, 1, SOV_STORAGE_MONITORED},
}};

// The message goes in as an argument of "%s", so a percent sign in a device name is not taken for
// a format.
void logProblem(int line, const std::string &message)
{
    SovLog(g_debug_flag | SOV_LOG_CONFIG, kSource, line, "%s", message.c_str());
}

void logNote(int line, const std::string &message) { SovLog(g_debug_flag, kSource, line, "%s", message.c_str()); }

// A name the tables and the settings file can hold: 1 to 29 bytes, no
// blank at either end, no control character.
bool validName(std::string_view name)
{
    // The empty test must come first, as front() and back() are undefined on an empty view.
    if (name.empty() || name.size() > kNameMax || name.front() == ' ' || name.back() == ' ')
        return false;
    return std::none_of(name.begin(), name.end(), [](char c) {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20. As unsigned it is 195 and passes.
        auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// The devices, sorted by name, at most SOV_STORAGE_MAX_DEVICES; nullopt when
// they cannot be listed (logged).
std::optional<std::vector<std::string>> listDevices()
{
    std::vector<std::string> names;
    if (auto listed = standin::readFile(standin::treePath(kDeviceList))) {
        // A test tree's devices: one name per line; blank lines and '#'
        // comments are skipped.
        size_t pos = 0;
        while (pos < listed->size()) {
            size_t end = listed->find('\n', pos);
            // A last line without a newline ends at the end of the text. For "sda\nsdb" the second
            // line runs from 4 to 7, pos becomes 8 and the loop stops.
            if (end == std::string::npos)
                end = listed->size();
            std::string_view line(listed->data() + pos, end - pos);
            pos = end + 1;
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty() || line.front() == '#')
                continue;
            // The line is only a view into the text just read, so the name is copied here.
            names.emplace_back(line);
        }
    } else {
        DIR *dir = opendir(kSysBlock);
        if (dir == nullptr) {
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "cannot list %s", kSysBlock);
            return std::nullopt;
        }
        // Only block devices backed by a device (disks); loop, RAM and
        // mapper devices have no device link.
        while (dirent *e = readdir(dir)) {
            std::string name = e->d_name;
            if (name == "." || name == "..")
                continue;
            struct stat st {};
            // lstat looks at the link itself and does not follow it, so the link's presence is
            // enough.
            if (lstat((std::string(kSysBlock) + "/" + name + "/device").c_str(), &st) == 0)
                names.push_back(name);
        }
        closedir(dir);
    }
    std::vector<std::string> devices;
    for (std::string &name : names) {
        // An unusable name costs only that device, not the whole listing. The log shows at most 64
        // bytes of it.
        if (!validName(name)) {
            logProblem(__LINE__,
                       "storage device name left out (1 to 29 bytes, no control characters): " + name.substr(0, 64));
            continue;
        }
        devices.push_back(std::move(name));
    }
    // unique drops only neighbouring duplicates, so the sort has to come first. It also fixes the
    // device numbers: ResetStorageService counts in this order, in which "sdaa" comes before
    // "sdb".
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    // The cut follows the sort, so the names last in byte order are the ones lost.
    if (devices.size() > SOV_STORAGE_MAX_DEVICES) {
        logProblem(__LINE__, std::to_string(devices.size()) + " storage devices; the first " +
                                 std::to_string(SOV_STORAGE_MAX_DEVICES) + " are kept");
        devices.resize(SOV_STORAGE_MAX_DEVICES);
    }
    return devices;
}

// One loaded copy of the settings file. It starts out as the defaults, parseLine fills it in line
// by line, and saveSettings writes it out whole.
struct Settings {
    LONG interval = kDefaultInterval;
    // Entries are added or overwritten but not erased, so a disk that comes back finds its old
    // thresholds again.
    std::map<std::string, SOV_STORAGE_THRESHOLD> devices; // also devices no longer present
};

bool parseLong(std::string_view text, LONG &out)
{
    // from_chars accepts neither leading blanks nor a plus sign, and reports overflow as an error.
    // The end check refuses trailing text: "12x" stops at the x and gives false, although out
    // already holds 12, so callers must not use out after a failure.
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
    return ec == std::errc() && end == text.data() + text.size();
}

bool validThreshold(const SOV_STORAGE_THRESHOLD &t)
{
    // Only the enable flags are checked; the fatal and warning counts are taken as they are. The
    // same test serves the file's lines and the callers' tables, so flags that were stored pass
    // again on the next load.
    return std::all_of(std::begin(t.kind), std::end(t.kind), [](const SOV_STORAGE_KIND &k) {
        return k.enable == SOV_STORAGE_MONITORED || k.enable == SOV_STORAGE_NOT_MONITORED;
    });
}

// Splits off the next word (blank- or tab-separated).
std::string_view nextWord(std::string_view &rest)
{
    // An empty result means that nothing is left, which parseLine uses both to detect a missing
    // number and to refuse extra words.
    size_t start = rest.find_first_not_of(" \t");
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    size_t end = rest.find_first_of(" \t");
    // With no further blank, end is npos and substr takes all that remains. From "device 10 3" the
    // first call returns "device" and leaves " 10 3".
    std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
    return word;
}

// Parses one line into s; an empty string when it is fine, else why not.
std::string parseLine(std::string_view line, Settings &s, bool &sawInterval)
{
    std::string_view rest = line;
    std::string_view word = nextWord(rest);
    // Leading blanks are already gone, so an indented '#' starts a comment too. Further along a
    // line it has no special meaning and can be part of a device name.
    if (word.empty() || word.front() == '#')
        return {};
    if (word == "interval") {
        LONG v = 0;
        if (sawInterval)
            return "repeated interval";
        // The tests run from left to right: the first nextWord takes the number, the last one must
        // find nothing. "interval 60 s" is therefore refused, and s.interval stays as it was.
        if (!parseLong(nextWord(rest), v) || v < kIntervalMin || v > kIntervalMax || !nextWord(rest).empty())
            return "interval is not a number from 1 to 3600";
        s.interval = v;
        sawInterval = true;
        return {};
    }
    if (word != "device")
        return "neither interval nor device";
    SOV_STORAGE_THRESHOLD t {};
    // This order is the file format: fatal, warning and enable for each kind in turn. The loop in
    // saveSettings must write the same order.
    LONG *fields[] = {&t.kind[0].fatal,   &t.kind[0].warning, &t.kind[0].enable,  &t.kind[1].fatal,
                      &t.kind[1].warning, &t.kind[1].enable,  &t.kind[2].fatal,   &t.kind[2].warning,
                      &t.kind[2].enable,  &t.kind[3].fatal,   &t.kind[3].warning, &t.kind[3].enable};
    for (LONG *f : fields)
        if (!parseLong(nextWord(rest), *f))
            return "a device needs twelve 32-bit numbers";
    if (!validThreshold(t))
        return "an enable flag is neither 1 nor 2";
    // The name is the rest of the line and not a single word, so blanks inside it survive. Blanks
    // around it are trimmed, since validName would refuse them.
    size_t start = rest.find_first_not_of(" \t");
    std::string_view name = start == std::string_view::npos ? std::string_view {} : rest.substr(start);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
        name.remove_suffix(1);
    if (!validName(name))
        return "the device name is not 1 to 29 bytes without control characters";
    // emplace leaves an existing entry alone and reports false, which exposes a second line for
    // the same device.
    if (!s.devices.emplace(std::string(name), t).second)
        return "repeated device";
    return {};
}

// The stored settings (defaults when there is no file yet); nullopt when the
// file cannot be read or breaks a rule (logged with the line).
std::optional<Settings> loadSettings()
{
    Settings s;
    const std::string path = standin::treePath(kSettingsFile);
    std::error_code ec;
    // Only a clear "does not exist" gives the defaults. If the check itself fails, the read below
    // decides, as defaults assumed by mistake would overwrite the stored settings at the next
    // save.
    if (!std::filesystem::exists(path, ec) && !ec)
        return s;
    auto text = standin::readFile(path);
    if (!text) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "cannot read %s", kSettingsFile);
        return std::nullopt;
    }
    // The frame that saveSettings puts around the text is checked before a single line is parsed.
    if (const char *why = standin::framingProblem(standin::framing(*text, kFormat))) {
        logProblem(__LINE__, std::string(kSettingsFile) + ": " + why);
        return std::nullopt;
    }
    bool sawInterval = false;
    size_t pos = 0;
    // Comments and blank lines are counted too, so the number in the log matches the line in the
    // file.
    for (int lineNo = 1; pos < text->size(); ++lineNo) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos)
            end = text->size();
        std::string_view line(text->data() + pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        std::string why = parseLine(line, s, sawInterval);
        if (!why.empty()) {
            logProblem(__LINE__, std::string(kSettingsFile) + " line " + std::to_string(lineNo) + ": " + why);
            // One bad line refuses the whole file. Going on without it would drop that line for
            // good at the next save.
            return std::nullopt;
        }
    }
    return s;
}

// The settings area's lock: shared to read, exclusive from the read of a
// change to its write.
std::optional<standin::AreaLock> lockSettings(standin::Access access)
{
    // A change must load under the same exclusive lock it saves under. If two writers both loaded
    // first, the later save would undo the earlier one.
    return standin::lockFileArea(standin::treePath(kLockFile), standin::treePath(kSettingsFile), access,
                                 [](const std::string &message, bool failed) {
                                     SovLog(g_debug_flag | (failed ? SOV_LOG_SYSFAIL : 0), kSource, __LINE__, "%s",
                                            message.c_str());
                                 });
}

// The write goes through the lock object, so a caller has to hold one to save at all.
bool saveSettings(const standin::AreaLock &lock, const Settings &s)
{
    std::string out = "# Storage monitor settings, written by libdevaccess.so.\n"
                      "# device: fatal warning enable of recovered, not-ready, medium and hardware errors, "
                      "then the name\n";
    out += "interval " + std::to_string(s.interval) + "\n";
    // The name comes last because it may contain blanks. The map is ordered, so the devices are
    // written sorted by name.
    for (const auto &[name, t] : s.devices) {
        out += "device";
        for (const SOV_STORAGE_KIND &k : t.kind)
            out += " " + std::to_string(k.fatal) + " " + std::to_string(k.warning) + " " + std::to_string(k.enable);
        out += " " + name + "\n";
    }
    const standin::FileWrite file {standin::treePath(kSettingsFile), standin::framed(kFormat, out)};
    // The directory has to exist before the record can be written; if it cannot be made, no write
    // is tried.
    if (!standin::makeDirs(standin::treePath("standin")) || !lock.writeRecord(std::span(&file, 1))) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "cannot write %s", kSettingsFile);
        return false;
    }
    return true;
}

// A name out of a caller's table: its bytes up to the NUL, which must lie
// within the entry.
std::optional<std::string> nameAt(const SOV_STORAGE_NAME *HD, LONG index)
{
    const char *entry = HD[index];
    // strnlen stops at the entry's size, so an entry without a NUL is not read beyond its end. An
    // empty entry is refused by validName.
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
    // If both faults are listed, -1 wins because it is asked for first. nullopt means that the
    // operation goes ahead.
    if (standin::faultRequested(operation + ":-1"))
        return SOV_STORAGE_ERR_MONITOR;
    if (standin::faultRequested(operation + ":-2"))
        return SOV_STORAGE_ERR_WRITE;
    return std::nullopt;
}

} // namespace

// Returns 1 on success and 0 on failure, unlike the three calls below, where 0 is success.
// Everything that can fail comes before the first write to the caller's tables, so a failure
// leaves them untouched. No table size is passed in: HD and value need room for
// SOV_STORAGE_MAX_DEVICES entries.
extern "C" int ReadThresholdFromFile(LONG *interval, LONG *count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value)
{
    if (interval == nullptr || count == nullptr || HD == nullptr || value == nullptr)
        return 0;
    if (standin::faultRequested("ReadThresholdFromFile"))
        return 0;
    auto devices = listDevices();
    if (!devices)
        return 0;
    auto lock = lockSettings(standin::Access::Shared);
    if (!lock)
        return 0;
    auto settings = loadSettings();
    if (!settings)
        return 0;
    for (size_t i = 0; i < devices->size(); ++i) {
        const std::string &name = (*devices)[i];
        // The entry is cleared first, so the bytes after the name are NUL. validName has limited
        // the length, which leaves at least one.
        std::memset(HD[i], 0, SOV_STORAGE_NAME_SIZE);
        std::memcpy(HD[i], name.data(), name.size());
        auto stored = settings->devices.find(name);
        // The loop runs over the present devices, so stored thresholds of absent ones are not
        // reported.
        value[i] = stored != settings->devices.end() ? stored->second : kDefaultThreshold;
    }
    *interval = settings->interval;
    *count = static_cast<LONG>(devices->size());
    return 1;
}

// Merges the caller's table into the stored settings; devices not in the table keep their
// thresholds. A count of 0 is valid, even with null tables, and changes only the interval.
extern "C" int WriteThreshold(LONG interval, LONG count, const SOV_STORAGE_NAME *HD, const SOV_STORAGE_THRESHOLD *value)
{
    if (auto fault = faultResult("WriteThreshold"))
        return *fault;
    if (count < 0 || count > SOV_STORAGE_MAX_DEVICES || (count > 0 && (HD == nullptr || value == nullptr))) {
        logProblem(__LINE__, "WriteThreshold: device count " + std::to_string(count) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    if (interval < kIntervalMin || interval > kIntervalMax) {
        logProblem(__LINE__, "WriteThreshold: interval " + std::to_string(interval) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    auto lock = lockSettings(standin::Access::Exclusive);
    if (!lock)
        return SOV_STORAGE_ERR_WRITE;
    auto settings = loadSettings();
    if (!settings)
        return SOV_STORAGE_ERR_WRITE;
    // Everything is checked before anything changes: all or nothing.
    std::map<std::string, SOV_STORAGE_THRESHOLD> given;
    for (LONG i = 0; i < count; ++i) {
        auto name = nameAt(HD, i);
        // The order matters: the name is dereferenced only once it is known to exist, and emplace
        // then catches a name given twice.
        if (!name || !validThreshold(value[i]) || !given.emplace(*name, value[i]).second) {
            logProblem(__LINE__, "WriteThreshold: device " + std::to_string(i) +
                                     " has no valid name, a repeated name or an enable flag other than 1 or 2");
            return SOV_STORAGE_ERR_WRITE;
        }
    }
    settings->interval = interval;
    for (auto &[name, t] : given)
        settings->devices[name] = t;
    return saveSettings(*lock, *settings) ? 0 : SOV_STORAGE_ERR_WRITE;
}

// Checks the number and logs the request; no setting is read or changed, so no lock is taken.
// Numbers start at 1: with sda and sdb present, 2 means sdb.
extern "C" int ResetStorageService(int number)
{
    if (auto fault = faultResult("ResetStorageService"))
        return *fault;
    auto devices = listDevices();
    if (!devices)
        return SOV_STORAGE_ERR_MONITOR;
    // Numbers below 1 are ruled out first, so the cast does not turn a negative one into a huge
    // index.
    if (number < 1 || static_cast<size_t>(number) > devices->size()) {
        logProblem(__LINE__, "ResetStorageService: no storage device number " + std::to_string(number));
        return SOV_STORAGE_ERR_MONITOR;
    }
    logNote(__LINE__, "storage monitor woken: reset device " + std::to_string(number) + " (" +
                          (*devices)[static_cast<size_t>(number - 1)] + ")");
    return 0;
}

// Stores the defaults for the one device at the zero-based index, and copies them into the
// caller's table only after the save has succeeded.
extern "C" int SetDefaultStorageService(LONG, LONG count, const SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value,
                                        int index)
{
    if (auto fault = faultResult("SetDefaultStorageService"))
        return *fault;
    // index >= count also refuses an empty table, as no index is below 0 and 0 at once.
    if (HD == nullptr || value == nullptr || count < 0 || count > SOV_STORAGE_MAX_DEVICES || index < 0 ||
        index >= count) {
        logProblem(__LINE__, "SetDefaultStorageService: device index " + std::to_string(index) + " of " +
                                 std::to_string(count) + " out of range");
        return SOV_STORAGE_ERR_WRITE;
    }
    auto name = nameAt(HD, index);
    if (!name) {
        logProblem(__LINE__, "SetDefaultStorageService: device " + std::to_string(index) + " has no valid name");
        return SOV_STORAGE_ERR_WRITE;
    }
    auto lock = lockSettings(standin::Access::Exclusive);
    if (!lock)
        return SOV_STORAGE_ERR_WRITE;
    auto settings = loadSettings();
    if (!settings)
        return SOV_STORAGE_ERR_WRITE;
    // Only this device is stored: the caller's other edits stay the caller's.
    settings->devices[*name] = kDefaultThreshold;
    if (!saveSettings(*lock, *settings))
        return SOV_STORAGE_ERR_WRITE;
    // The change is on disk, so other processes need not wait for the rest.
    lock.reset();
    value[index] = kDefaultThreshold;
    // The log counts devices from 1, hence index + 1.
    logNote(__LINE__, "storage monitor woken: defaults of device " + std::to_string(index + 1) + " (" + *name + ")");
    return 0;
}
