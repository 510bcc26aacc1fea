// File-system monitoring settings. The file systems are the machine's own
// mounts (or a list a test tree gives); the interval and each file system's
// thresholds live in one settings file keyed by mount path (see
// standin/README.md, "File-system settings").
#include "agentlib/filesystem_settings.h"
#include "agentlib/hostbase.h"
#include "standin/base/calls.h"
#include "standin/base/logging.h"
#include "standin/base/settings_file.h"
#include "standin/base/text.h"
#include "standin/base/tree.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/statvfs.h>
#include <unordered_map>
#include <vector>

namespace {

constexpr const char *kSource = "filesystem";
constexpr standin::Log kLog(kSource);
// Room for tens of thousands of mounts: a line of a mount table or of the
// settings runs to about a hundred bytes (a mount path to 4095).
constexpr size_t kMountsCap = 32 * 1024 * 1024;
constexpr standin::SettingsFile kSettings {kLog, "data/SOVFs.conf", "data/SOVFs.lock", "filesystem-settings",
                                           kMountsCap};
constexpr const char *kListFile = "standin/filesystems";
constexpr const char *kMountinfoFile = "standin/mountinfo";
constexpr const char *kMachineMounts = "/proc/self/mountinfo";
constexpr const char *kReloadEvent = "Filesys_Threshold_Event";

constexpr LONG kDefaultInterval = 300;
constexpr LONG kMinInterval = 1;
constexpr LONG kMaxInterval = 3600;
// Usage percent: fatal report, fatal reset, warning report, warning reset.
constexpr LONG kDefaultPercent[4] = {90, 85, 80, 75};
constexpr uint64_t kMiB = 1048576;
constexpr uint64_t kSizeUnit = 100 * kMiB;

// File-system types that hold no files of their own: nothing to monitor.
const std::set<std::string, std::less<>> kPseudoTypes = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

// Mount paths in /proc/self/mountinfo write a blank, a tab, a line end and a
// backslash as \040, \011, \012 and \134; the settings file does the same so
// that a path is always one field of one line.
std::string decodePath(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                int value = (digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0');
                if (value <= 0xFF) {
                    out += static_cast<char>(value);
                    i += 3;
                    continue;
                }
            }
        }
        out += field[i];
    }
    return out;
}

std::string encodePath(std::string_view path)
{
    std::string out;
    for (char c : path) {
        switch (c) {
        case ' ':
            out += "\\040";
            break;
        case '\t':
            out += "\\011";
            break;
        case '\n':
            out += "\\012";
            break;
        case '\\':
            out += "\\134";
            break;
        default:
            out += c;
        }
    }
    return out;
}

struct FileSystem {
    std::string path;
    std::string text;                // type and source, for the record's text field
    std::optional<uint64_t> sizeMiB; // when measured already
};

// Size in MiB of what statvfs found.
uint64_t sizeMiB(const struct statvfs &st)
{
    // As df counts: fragments of f_frsize bytes.
    unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_blocks) * st.f_frsize;
    return static_cast<uint64_t>(bytes / kMiB);
}

// Size in MiB, or nullopt when the path cannot be measured.
std::optional<uint64_t> sizeMiB(const std::string &path)
{
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    return sizeMiB(st);
}

// The mounts of a mountinfo text that hold files and can be measured, one
// per mount point (the top one where mounts are stacked), in mount order.
// One pass with the points indexed, so a table of many mounts costs about
// as much per mount as a small one.
std::vector<FileSystem> mountedFileSystems(std::string_view mountinfo)
{
    // A mount hidden by a later one on the same point leaves an empty slot.
    std::vector<std::optional<FileSystem>> slots;
    std::unordered_map<std::string, size_t> slotOf;
    for (const standin::Line &line : standin::splitLines(mountinfo)) {
        if (standin::isCommentOrEmpty(line.text))
            continue;
        const std::vector<std::string_view> f = standin::words(line.text);
        auto dash = std::find(f.begin(), f.end(), "-");
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6)
            continue;
        std::string path = decodePath(f[4]);
        // The kernel writes absolute mount points only; another could be
        // measured (relative to the working directory) but never stored.
        if (!path.starts_with('/'))
            continue;
        std::string_view type = dash[1];
        // A later mount on the same point hides the earlier one.
        if (auto hidden = slotOf.find(path); hidden != slotOf.end()) {
            slots[hidden->second].reset();
            slotOf.erase(hidden);
        }
        if (kPseudoTypes.contains(type))
            continue;
        std::string text = std::string(type) + " " + decodePath(dash[2]);
        slotOf.emplace(path, slots.size());
        slots.push_back(FileSystem {std::move(path), std::move(text), std::nullopt});
    }
    // Measured once: the size also gives the defaults.
    std::vector<FileSystem> found;
    for (std::optional<FileSystem> &slot : slots) {
        struct statvfs st {};
        if (!slot || ::statvfs(slot->path.c_str(), &st) != 0 || st.f_blocks == 0)
            continue;
        slot->sizeMiB = sizeMiB(st);
        found.push_back(std::move(*slot));
    }
    return found;
}

// A file of the tree that, when present, stands for a fact of the machine:
// its text, nullopt in text when it is not there; false when it is there
// but refused (logged once, with why).
bool readStandIn(const char *relative, std::optional<std::string> &text)
{
    standin::ReadResult read = standin::readBounded(standin::treePath(relative), kMountsCap);
    if (!read.text && read.error != standin::ReadError::Missing) {
        kLog.config(__LINE__, std::string("cannot read ") + relative + ": " + read.reason());
        return false;
    }
    text = std::move(read.text);
    return true;
}

// The file systems to report: a test tree's list as it stands, else its
// mount table, else the machine's mounts. Nullopt when none can be read.
std::optional<std::vector<FileSystem>> fileSystems()
{
    std::optional<std::string> text;
    if (!readStandIn(kListFile, text))
        return std::nullopt;
    if (text) {
        std::vector<FileSystem> out;
        standin::SkippedLines skipped(kSource, kListFile);
        for (const standin::Line &line : standin::splitLines(*text)) {
            if (standin::isCommentOrEmpty(line.text))
                continue;
            // Only an absolute path can be stored in the settings again.
            if (line.text.front() != '/') {
                skipped.add(__LINE__, line.number, "no absolute path; the file system is left out");
                continue;
            }
            out.push_back({std::string(line.text), "listed", std::nullopt});
        }
        return out;
    }
    if (!readStandIn(kMountinfoFile, text))
        return std::nullopt;
    if (!text) {
        // Outside the tree, and a /proc file: bounded all the same.
        standin::ReadResult machine = standin::readBounded(kMachineMounts, kMountsCap, standin::Links::Follow);
        if (!machine.text) {
            kLog.sysfail(__LINE__, std::string("cannot read ") + kMachineMounts + ": " + machine.reason());
            return std::nullopt;
        }
        text = std::move(machine.text);
    }
    return mountedFileSystems(*text);
}

// The ten threshold fields and the mode of one file system, in record order.
struct Settings {
    LONG fatalReportSpace, fatalResetSpace, fatalReportPercent, fatalResetPercent, mode;
    LONG warningReportSpace, warningResetSpace, warningReportPercent, warningResetPercent;
};

Settings defaultsFor(const FileSystem &fs)
{
    // The free-space forms of the default percents, in the file system's
    // 100 MiB units.
    const uint64_t mib = fs.sizeMiB ? *fs.sizeMiB : sizeMiB(fs.path).value_or(0);
    uint64_t units = mib * kMiB / kSizeUnit;
    auto space = [&](LONG percent) {
        unsigned __int128 mib = static_cast<unsigned __int128>(units) * static_cast<uint64_t>(100 - percent);
        return static_cast<LONG>(std::min<unsigned __int128>(mib, std::numeric_limits<LONG>::max()));
    };
    return {space(kDefaultPercent[0]), space(kDefaultPercent[1]), kDefaultPercent[0],
            kDefaultPercent[1],        SOV_FS_MODE_OFF,           space(kDefaultPercent[2]),
            space(kDefaultPercent[3]), kDefaultPercent[2],        kDefaultPercent[3]};
}

Settings settingsOf(const SOV_FS_THRESHOLD &r)
{
    return {r.fatalReportSpace,   r.fatalResetSpace,   r.fatalReportPercent,   r.fatalResetPercent,  r.mode,
            r.warningReportSpace, r.warningResetSpace, r.warningReportPercent, r.warningResetPercent};
}

struct Stored {
    LONG interval = kDefaultInterval;
    std::vector<std::pair<std::string, Settings>> entries; // in file order
    std::unordered_map<std::string, size_t> index;         // path to its entry

    // Adds or replaces the path's settings; a new path goes at the end.
    void put(std::string path, const Settings &s)
    {
        auto [at, added] = index.emplace(path, entries.size());
        if (added)
            entries.push_back({std::move(path), s});
        else
            entries[at->second].second = s;
    }
};

// Why an fs line's fields cannot be stored, or null when they can; fills
// path and s.
const char *parseEntry(const std::vector<std::string_view> &f, std::string &path, Settings &s)
{
    if (f[0] != "fs" || f.size() != 11)
        return "neither an interval nor a file system of nine numbers and a path";
    LONG v[9];
    for (size_t i = 0; i < 9; ++i) {
        auto n = standin::parseNumber<LONG>(f[i + 1]);
        if (!n)
            return "a threshold is not a 32-bit number";
        v[i] = *n;
    }
    if (v[4] < SOV_FS_MODE_OFF || v[4] > SOV_FS_MODE_SPACE)
        return "the mode is not 2, 3 or 4";
    path = decodePath(f[10]);
    if (path.empty() || path.front() != '/' || path.size() >= SOV_FS_PATH_SIZE)
        return "the path is not an absolute path of at most 4095 bytes";
    s = {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]};
    return nullptr;
}

// Takes one line of the settings file into out; why it cannot, or "".
std::string parseSettingsLine(std::string_view line, Stored &out)
{
    const std::vector<std::string_view> f = standin::words(line);
    if (f[0] == "interval") {
        std::optional<LONG> v = f.size() == 2 ? standin::parseNumber<LONG>(f[1]) : std::nullopt;
        if (!v)
            return "interval is not a 32-bit number";
        out.interval = *v;
        return {};
    }
    std::string path;
    Settings s {};
    if (const char *why = parseEntry(f, path, s))
        return why;
    if (out.index.contains(path))
        return "the path is given twice";
    out.put(std::move(path), s);
    return {};
}

// The settings file, read under the area's lock (the caller's, or shared
// meanwhile); an absent file is the defaults, a refused or garbled one
// nullopt (logged, with the line).
std::optional<Stored> readSettings(bool lockHeld)
{
    Stored out;
    auto parse = [&out](std::string_view line) { return parseSettingsLine(line, out); };
    if (!(lockHeld ? kSettings.parseLines(parse) : kSettings.parseShared(parse)))
        return std::nullopt;
    return out;
}

std::string formatSettings(const Stored &file)
{
    std::string out = "# File-system monitor settings, written by libhwprobe.so.\n"
                      "# fs: fatal report/reset space (MiB), fatal report/reset percent, mode,\n"
                      "#     warning report/reset space, warning report/reset percent, path\n";
    out += "interval " + std::to_string(file.interval) + "\n";
    for (const auto &[path, s] : file.entries) {
        out += "fs";
        for (LONG v : {s.fatalReportSpace, s.fatalResetSpace, s.fatalReportPercent, s.fatalResetPercent, s.mode,
                       s.warningReportSpace, s.warningResetSpace, s.warningReportPercent, s.warningResetPercent})
            out += " " + std::to_string(v);
        out += " " + encodePath(path) + "\n";
    }
    return out;
}

void fill(SOV_FS_THRESHOLD &r, const FileSystem &fs, const Settings &s)
{
    std::memset(r.path, 0, sizeof r.path);
    std::memset(r.text, 0, sizeof r.text);
    std::memcpy(r.path, fs.path.data(), fs.path.size());
    std::memcpy(r.text, fs.text.data(), std::min(fs.text.size(), sizeof r.text - 1));
    r.fatalReportSpace = s.fatalReportSpace;
    r.fatalResetSpace = s.fatalResetSpace;
    r.fatalReportPercent = s.fatalReportPercent;
    r.fatalResetPercent = s.fatalResetPercent;
    r.mode = s.mode;
    r.warningReportSpace = s.warningReportSpace;
    r.warningResetSpace = s.warningResetSpace;
    r.warningReportPercent = s.warningReportPercent;
    r.warningResetPercent = s.warningResetPercent;
    r.spare = 0;
}

// The judgement of one record (FS_ERR_* bits).
int judge(const SOV_FS_THRESHOLD &r)
{
    if (r.mode == SOV_FS_MODE_OFF)
        return 0;
    int bits = 0;
    if (r.mode == SOV_FS_MODE_PERCENT) {
        if (r.fatalReportPercent > 100)
            bits |= FS_ERR_FATAL_BIG;
        if (r.warningReportPercent < 1 || r.warningResetPercent < 0)
            bits |= FS_ERR_WARNING_SMALL;
        // Usage rises through the warning to the fatal level; each clears
        // below the level that raised it.
        if (!(r.warningResetPercent < r.warningReportPercent && r.warningReportPercent < r.fatalResetPercent &&
              r.fatalResetPercent < r.fatalReportPercent))
            bits |= FS_ERR_ORDER;
        return bits;
    }
    if (r.mode != SOV_FS_MODE_SPACE)
        return FS_ERR_CHECK_FAILED;
    std::string path(r.path, strnlen(r.path, sizeof r.path));
    auto size = sizeMiB(path);
    if (!size) {
        kLog.sysfail(__LINE__, "cannot measure " + path);
        return FS_ERR_CHECK_FAILED;
    }
    const LONG spaces[4] = {r.fatalReportSpace, r.fatalResetSpace, r.warningReportSpace, r.warningResetSpace};
    for (LONG v : spaces) {
        if (v >= 0 && static_cast<uint64_t>(v) > *size)
            bits |= FS_ERR_FATAL_BIG;
        if (v < 0)
            bits |= FS_ERR_WARNING_SMALL;
    }
    // Free space falls through the warning to the fatal level.
    if (!(r.fatalReportSpace < r.fatalResetSpace && r.fatalResetSpace < r.warningReportSpace &&
          r.warningReportSpace < r.warningResetSpace))
        bits |= FS_ERR_ORDER;
    return bits;
}

// Frees a list from its first record on.
void freeRecords(SOV_FS_THRESHOLD *r)
{
    while (r != nullptr) {
        SOV_FS_THRESHOLD *next = r->next;
        std::free(r);
        r = next;
    }
}

int readThresholdFromFile(SOV_FS_THRESHOLD *first, LONG *interval)
{
    if (first == nullptr || interval == nullptr || standin::faultRequested("File_ReadThresholdFromFile"))
        return 0;
    auto found = fileSystems();
    if (!found)
        return 0;
    auto settings = readSettings(false);
    if (!settings)
        return 0;
    std::vector<FileSystem> listed;
    size_t tooLong = 0;
    for (FileSystem &fs : *found) {
        if (fs.path.empty() || fs.path.size() >= SOV_FS_PATH_SIZE)
            ++tooLong;
        else
            listed.push_back(std::move(fs));
    }
    if (tooLong > 0)
        kLog.config(__LINE__, std::to_string(tooLong) + " mount paths longer than 4095 bytes are left out");
    if (listed.empty()) {
        kLog.config(__LINE__, "no file system to monitor");
        return 0;
    }
    SOV_FS_THRESHOLD *record = first;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) {
            auto *next = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
            if (next == nullptr) {
                kLog.sysfail(__LINE__, "System malloc failed!");
                return 0;
            }
            record->next = next;
            record = next;
        }
        auto it = settings->index.find(listed[i].path);
        fill(*record, listed[i],
             it != settings->index.end() ? settings->entries[it->second].second : defaultsFor(listed[i]));
    }
    record->next = nullptr;
    *interval = settings->interval;
    return 1;
}

// The call log's arguments of a judge or a store: each record as
// "<path>[<text>]" and its nine numbers in record order, the records apart by
// "; ", then the interval.
std::string recordArguments(const SOV_FS_THRESHOLD *head, LONG interval)
{
    std::string out;
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
        out += (out.empty() ? "" : "; ") + std::string(r->path, strnlen(r->path, sizeof r->path)) + "[" +
               std::string(r->text, strnlen(r->text, sizeof r->text)) + "] " +
               standin::fields(r->fatalReportSpace, r->fatalResetSpace, r->fatalReportPercent, r->fatalResetPercent,
                               r->mode, r->warningReportSpace, r->warningResetSpace, r->warningReportPercent,
                               r->warningResetPercent);
    return out + ", " + std::to_string(interval);
}

int testInputFilesysParameter(const SOV_FS_THRESHOLD *head, LONG interval)
{
    if (auto chosen = standin::watchCall("TestInputFilesysParameter", [&] { return recordArguments(head, interval); }))
        return static_cast<int>(*chosen);
    if (head == nullptr || standin::faultRequested("TestInputFilesysParameter"))
        return FS_ERR_CHECK_FAILED;
    int bits = interval < kMinInterval || interval > kMaxInterval ? FS_ERR_INTERVAL : 0;
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
        bits |= judge(*r);
    return bits;
}

int resetFilesysService(const SOV_FS_THRESHOLD *head, LONG interval)
{
    if (auto chosen = standin::watchCall("ResetFilesysService", [&] { return recordArguments(head, interval); }))
        return static_cast<int>(*chosen);
    if (standin::faultRequested("ResetFilesysService"))
        return -2;
    if (head == nullptr)
        return -3;
    size_t count = 0;
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next, ++count) {
        if (r->mode < SOV_FS_MODE_OFF || r->mode > SOV_FS_MODE_SPACE ||
            strnlen(r->path, sizeof r->path) == sizeof r->path || r->path[0] != '/') {
            kLog.config(__LINE__, "a record without a path or with a mode outside 2 to 4; nothing stored");
            return -3;
        }
    }
    auto lock = kSettings.take(standin::Access::Exclusive);
    if (!lock)
        return -2;
    auto file = readSettings(true);
    if (!file) {
        kLog.config(__LINE__, "the settings file is garbled; nothing stored");
        return -2;
    }
    file->interval = interval;
    // Paths not given keep what they have; new ones are added at the end.
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
        file->put(std::string(r->path), settingsOf(*r));
    if (!kSettings.write(*lock, formatSettings(*file)))
        return -2;
    lock.reset();
    kLog.info(__LINE__, "file-system settings of " + std::to_string(count) + " file systems stored, interval " +
                            std::to_string(interval) + " " + standin::changedBy());
    HANDLE event = OpenEvent(0, 0, kReloadEvent);
    if (event == nullptr) {
        kLog.config(__LINE__, "settings stored; the file-system monitor is not listening");
        return -1;
    }
    SetEvent(event);
    CloseHandle(event);
    return 0;
}

} // namespace

extern "C" int File_ReadThresholdFromFile(SOV_FS_THRESHOLD *first, LONG *interval)
{
    return standin::guarded(kSource, "File_ReadThresholdFromFile", int {0},
                            [&] { return readThresholdFromFile(first, interval); });
}

extern "C" int TestInputFilesysParameter(const SOV_FS_THRESHOLD *head, LONG interval)
{
    return standin::guarded(kSource, "TestInputFilesysParameter", int {FS_ERR_CHECK_FAILED},
                            [&] { return testInputFilesysParameter(head, interval); });
}

extern "C" int ResetFilesysService(const SOV_FS_THRESHOLD *head, LONG interval)
{
    return standin::guarded(kSource, "ResetFilesysService", int {-2},
                            [&] { return resetFilesysService(head, interval); });
}

extern "C" void FreeMemofStruct(SOV_FS_THRESHOLD **head)
{
    standin::guarded(kSource, "FreeMemofStruct", 0, [&] {
        if (head != nullptr) {
            freeRecords(*head);
            *head = nullptr;
        }
        return 0;
    });
}
