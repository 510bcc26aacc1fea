// File-system monitoring settings. The file systems are the machine's own
// mounts (or a list a test tree gives); the interval and each file system's
// thresholds live in one settings file keyed by mount path (see
// agent/README.md, "File-system settings").
#include "filesystem_settings.h"
#include "hostbase.h"
#include "records.h"
#include "tree.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/statvfs.h>
#include <vector>

namespace {

// Lists the file systems with their alarm thresholds, judges such a list and stores it.
// File_ReadThresholdFromFile joins the paths from fileSystems with the settings from readSettings,
// using defaultsFor where nothing is stored, and returns a linked list of records that
// FreeMemofStruct can release. TestInputFilesysParameter judges a list without storing it;
// ResetFilesysService merges it into the settings file and sets an event. The settings file is
// read under a shared lock, or under an exclusive one that lasts from the read to the write of a
// change.
constexpr const char *kSource = "filesystem";
constexpr const char *kSettingsFile = "data/SOVFs.conf";
constexpr const char *kLockFile = "data/SOVFs.lock";
constexpr const char *kFormat = "filesystem-settings";
constexpr const char *kListFile = "standin/filesystems";
constexpr const char *kMountinfoFile = "standin/mountinfo";
constexpr const char *kReloadEvent = "Filesys_Threshold_Event";

constexpr LONG kDefaultInterval = 300;
constexpr LONG kMinInterval = 1;
constexpr LONG kMaxInterval = 3600;
// Usage percent: fatal report, fatal reset, warning report, warning reset.
constexpr LONG kDefaultPercent[4] = {90, 85, 80, 75};
constexpr uint64_t kMiB = 1048576;
// One percent of a unit is exactly 1 MiB, so units times a percentage gives MiB directly;
// defaultsFor relies on this.
constexpr uint64_t kSizeUnit = 100 * kMiB;

// File-system types that hold no files of their own: nothing to monitor.
const std::set<std::string, std::less<>> kPseudoTypes = {
    "autofs", "binfmt_misc", "bpf",        "cgroup",     "cgroup2",   "configfs", "debugfs",
    "devpts", "devtmpfs",    "efivarfs",   "fusectl",    "hugetlbfs", "mqueue",   "nsfs",
    "proc",   "pstore",      "rpc_pipefs", "securityfs", "selinuxfs", "sysfs",    "tracefs"};

// Callers pass their own __LINE__ so that the log names the right place. The message goes through
// "%s" because it can hold a path, whose percent signs must not act as a format.
void logProblem(DWORD severity, int line, const std::string &message)
{
    SovLog(g_debug_flag | severity, kSource, line, "%s", message.c_str());
}

// Mount paths in /proc/self/mountinfo write a blank, a tab, a line end and a
// backslash as \040, \011, \012 and \134; the settings file does the same so
// that a path is always one field of one line.
std::string decodePath(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash without three octal digits after it is no error: it is copied as it stands.
        if (field[i] == '\\' && i + 3 < field.size()) {
            std::string_view digits = field.substr(i + 1, 3);
            if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank. Three octal digits can
                // reach 511, so a value above 255, such as \400, is no byte and stays as text.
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

// Inverse of decodePath. The backslash must be escaped too: a path that really contains the text
// \040 is written as \134040 and decodes back to \040, not to a blank.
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

// The views point into text, which must outlive them. Empty lines are kept, so line numbers stay
// right, but a final line end adds none: "a\n\nb\n" gives three lines.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        lines.push_back(text.substr(0, end));
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

// Runs of blanks count as one separator, and blanks at either end add no field. A tab does not
// separate.
std::vector<std::string_view> splitBlanks(std::string_view line)
{
    std::vector<std::string_view> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos)
            break;
        size_t end = line.find(' ', start);
        if (end == std::string_view::npos)
            end = line.size();
        fields.push_back(line.substr(start, end - start));
        pos = end;
    }
    return fields;
}

// Takes the whole field or nothing: from_chars stops at the first foreign character, so the end
// check refuses "12x". Empty text, a leading plus sign and a value beyond LONG fail by the error
// code.
std::optional<LONG> parseLong(std::string_view s)
{
    LONG value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return value;
}

struct FileSystem {
    std::string path;
    std::string text; // type and source, for the record's text field
};

// Size in MiB, or nullopt when the path cannot be measured.
std::optional<uint64_t> sizeMiB(const std::string &path)
{
    struct statvfs st {};
    if (::statvfs(path.c_str(), &st) != 0)
        return std::nullopt;
    // As df counts: fragments of f_frsize bytes.
    unsigned __int128 bytes = static_cast<unsigned __int128>(st.f_blocks) * st.f_frsize;
    return static_cast<uint64_t>(bytes / kMiB);
}

// The mounts of a mountinfo text that hold files and can be measured, one
// per mount point (the top one where mounts are stacked), in mount order.
std::vector<FileSystem> mountedFileSystems(std::string_view mountinfo)
{
    std::vector<FileSystem> found;
    for (std::string_view line : splitLines(mountinfo)) {
        std::vector<std::string_view> f = splitBlanks(line);
        auto dash = std::find(f.begin(), f.end(), "-");
        // A mountinfo line has six fixed fields, optional ones up to a lone "-", then type and
        // source. This test makes f[4], dash[1] and dash[2] valid to read.
        if (f.size() < 5 || dash == f.end() || f.end() - dash < 3 || dash - f.begin() < 6)
            continue;
        std::string path = decodePath(f[4]);
        std::string_view type = dash[1];
        // A later mount on the same point hides the earlier one.
        std::erase_if(found, [&](const FileSystem &fs) { return fs.path == path; });
        // Must follow the removal above: with ext4 and then proc mounted on /x, ext4 is hidden and
        // proc holds no files, so neither is reported.
        if (kPseudoTypes.contains(type))
            continue;
        std::string text = std::string(type) + " " + decodePath(dash[2]);
        found.push_back({path, text});
    }
    // Runs after the loop because statvfs sees just the top mount of a path; by now the hidden
    // ones are gone.
    std::erase_if(found, [](const FileSystem &fs) {
        struct statvfs st {};
        return ::statvfs(fs.path.c_str(), &st) != 0 || st.f_blocks == 0;
    });
    return found;
}

// The file systems to report: a test tree's list as it stands, else the
// machine's mounts.
std::optional<std::vector<FileSystem>> fileSystems()
{
    // A readable list replaces the mounts entirely, even when it is empty. Its lines are taken
    // literally, without octal escapes, and are not measured here.
    if (auto list = standin::readFile(standin::treePath(kListFile))) {
        std::vector<FileSystem> out;
        for (std::string_view line : splitLines(*list)) {
            if (line.empty() || line.front() == '#')
                continue;
            // Only an absolute path can be stored in the settings again.
            if (line.front() != '/') {
                logProblem(SOV_LOG_CONFIG, __LINE__, "a listed file system that is no absolute path is left out");
                continue;
            }
            out.push_back({std::string(line), "listed"});
        }
        return out;
    }
    std::string source = standin::treePath(kMountinfoFile);
    auto text = standin::readFile(source);
    if (!text) {
        source = "/proc/self/mountinfo";
        text = standin::readFile(source);
    }
    if (!text) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot read " + source);
        return std::nullopt;
    }
    return mountedFileSystems(*text);
}

// The ten threshold fields and the mode of one file system, in record order.
struct Settings {
    // Order matters: defaultsFor, settingsOf and readSettings fill this struct by position, and an
    // fs line holds its nine numbers in the same order.
    LONG fatalReportSpace, fatalResetSpace, fatalReportPercent, fatalResetPercent, mode;
    LONG warningReportSpace, warningResetSpace, warningReportPercent, warningResetPercent;
};

// Converts each usage percent to the free space left at that level. On 50000 MiB there are 500
// units, so 90, 85, 80 and 75 percent become 5000, 7500, 10000 and 12500 MiB. A path that cannot
// be measured, or is smaller than 100 MiB, gets 0 for all four. The mode starts as off, so judge
// accepts the record whatever its numbers.
Settings defaultsFor(const std::string &path)
{
    // The free-space forms of the default percents, in the file system's
    // 100 MiB units.
    uint64_t units = sizeMiB(path).value_or(0) * kMiB / kSizeUnit;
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

struct SettingsFile {
    LONG interval = kDefaultInterval;
    // Paths are unique: readSettings refuses a repeated one, and ResetFilesysService updates an
    // existing entry instead of adding another.
    std::vector<std::pair<std::string, Settings>> entries; // in file order
};

// The settings file; an absent file is the defaults, a garbled one nullopt
// (logged with its line).
std::optional<SettingsFile> readSettings()
{
    SettingsFile out;
    const std::string path = standin::treePath(kSettingsFile);
    auto text = standin::readFile(path);
    if (!text)
        return out;
    if (const char *why = standin::framingProblem(standin::framing(*text, kFormat))) {
        logProblem(SOV_LOG_CONFIG, __LINE__, path + ": " + why);
        return std::nullopt;
    }
    std::set<std::string> seen;
    int number = 0;
    for (std::string_view line : splitLines(*text)) {
        ++number;
        // Only a # in the first column starts a comment; after a blank it is read as data and
        // refused.
        std::vector<std::string_view> f = splitBlanks(line);
        // A line of spaces is as empty as an empty one.
        if (f.empty() || line.front() == '#')
            continue;
        auto bad = [&](const char *why) {
            logProblem(SOV_LOG_CONFIG, __LINE__, path + " line " + std::to_string(number) + ": " + why);
            return std::nullopt;
        };
        // If this line repeats, the last one counts; without one the default stays. The range is
        // not checked here but in TestInputFilesysParameter.
        if (f[0] == "interval") {
            std::optional<LONG> v = f.size() == 2 ? parseLong(f[1]) : std::nullopt;
            if (!v)
                return bad("interval is not a 32-bit number");
            out.interval = *v;
            continue;
        }
        if (f[0] != "fs" || f.size() != 11)
            return bad("neither an interval nor a file system of nine numbers and a path");
        // Number i sits in field i + 1, after the word fs, and the path is field 10. v[4] is the
        // mode; the order and range of the other eight are left to judge.
        LONG v[9];
        for (int i = 0; i < 9; ++i) {
            auto n = parseLong(f[static_cast<size_t>(i) + 1]);
            if (!n)
                return bad("a threshold is not a 32-bit number");
            v[i] = *n;
        }
        if (v[4] < SOV_FS_MODE_OFF || v[4] > SOV_FS_MODE_SPACE)
            return bad("the mode is not 2, 3 or 4");
        // The length is tested after decoding, since the decoded path is what fill copies into a
        // record.
        std::string fsPath = decodePath(f[10]);
        if (fsPath.empty() || fsPath.front() != '/' || fsPath.size() >= SOV_FS_PATH_SIZE)
            return bad("the path is not an absolute path of at most 4095 bytes");
        if (!seen.insert(fsPath).second)
            return bad("the path is given twice");
        out.entries.push_back({fsPath, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]}});
    }
    return out;
}

// The numbers must be written in the positions readSettings expects. Only parsed values are
// written, so comments added to the file by hand are lost at the next store.
std::string formatSettings(const SettingsFile &file)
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
    return standin::framed(kFormat, out);
}

// The settings area's lock: shared to read, exclusive from the read of a
// change to its write.
std::optional<standin::AreaLock> lockSettings(standin::Access access)
{
    return standin::lockFileArea(
        standin::treePath(kLockFile), standin::treePath(kSettingsFile), access,
        [](const std::string &message, bool failed) { logProblem(failed ? SOV_LOG_SYSFAIL : 0, __LINE__, message); });
}

// Copies the path without checking its length, so the caller must have dropped paths of
// SOV_FS_PATH_SIZE bytes or more. The text is cut to leave room for its NUL. The link to the next
// record is the caller's to set.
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
        // Only the fatal report needs the upper bound, as the order test keeps the other levels
        // below it. The defaults pass: 75 < 80 < 85 < 90.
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
    // strnlen keeps the read inside the array when the path has no NUL.
    std::string path(r.path, strnlen(r.path, sizeof r.path));
    auto size = sizeMiB(path);
    if (!size) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot measure " + path);
        return FS_ERR_CHECK_FAILED;
    }
    // Each level is tested against both limits, so the bits tell the kind of problem but not the
    // level. The order is the reverse of percent mode: 5000 < 7500 < 10000 < 12500 passes, and
    // equal neighbours fail.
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

} // namespace

// Fills the caller's first record and chains a calloc'ed one for each further file system. Returns
// 1, or 0 on failure, and writes interval only on success. Stored settings whose path is not
// listed now are not returned but remain in the file.
extern "C" int File_ReadThresholdFromFile(SOV_FS_THRESHOLD *first, LONG *interval)
{
    if (first == nullptr || interval == nullptr || standin::faultRequested("File_ReadThresholdFromFile"))
        return 0;
    auto found = fileSystems();
    if (!found)
        return 0;
    auto lock = lockSettings(standin::Access::Shared);
    if (!lock)
        return 0;
    auto settings = readSettings();
    // Released before the records are built, because defaultsFor measures file systems and would
    // keep a writer waiting.
    lock.reset();
    if (!settings)
        return 0;
    std::map<std::string, Settings> stored(settings->entries.begin(), settings->entries.end());
    std::vector<FileSystem> listed;
    for (FileSystem &fs : *found) {
        if (fs.path.empty() || fs.path.size() >= SOV_FS_PATH_SIZE) {
            logProblem(SOV_LOG_CONFIG, __LINE__, "a mount path longer than 4095 bytes is left out");
            continue;
        }
        listed.push_back(std::move(fs));
    }
    if (listed.empty()) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "no file system to monitor");
        return 0;
    }
    SOV_FS_THRESHOLD *record = first;
    for (size_t i = 0; i < listed.size(); ++i) {
        if (i > 0) {
            auto *next = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
            if (next == nullptr) {
                logProblem(SOV_LOG_SYSFAIL, __LINE__, "System malloc failed!");
                return 0;
            }
            record->next = next;
            record = next;
        }
        auto it = stored.find(listed[i].path);
        fill(*record, listed[i], it != stored.end() ? it->second : defaultsFor(listed[i].path));
    }
    // Needed when there is one file system only: the caller's record may come in with any value in
    // next.
    record->next = nullptr;
    *interval = settings->interval;
    return 1;
}

// Merges the findings for the interval and each record into one set of bits; 0 means nothing was
// found. The bits do not tell which record they came from.
extern "C" int TestInputFilesysParameter(const SOV_FS_THRESHOLD *head, LONG interval)
{
    if (head == nullptr || standin::faultRequested("TestInputFilesysParameter"))
        return FS_ERR_CHECK_FAILED;
    int bits = interval < kMinInterval || interval > kMaxInterval ? FS_ERR_INTERVAL : 0;
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
        bits |= judge(*r);
    return bits;
}

// Returns 0 when stored and signalled, -1 when stored but the event could not be opened, -2 when
// the lock, the read or the write failed, and -3 for an unusable list. Thresholds and interval are
// stored as given, so callers should run TestInputFilesysParameter first.
extern "C" int ResetFilesysService(const SOV_FS_THRESHOLD *head, LONG interval)
{
    if (standin::faultRequested("ResetFilesysService"))
        return -2;
    if (head == nullptr)
        return -3;
    // The whole list is checked before anything is read or written, so one bad record stops the
    // change. The NUL test is also what allows the plain std::string(r->path) further down.
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next) {
        if (r->mode < SOV_FS_MODE_OFF || r->mode > SOV_FS_MODE_SPACE ||
            strnlen(r->path, sizeof r->path) == sizeof r->path || r->path[0] != '/') {
            logProblem(SOV_LOG_CONFIG, __LINE__,
                       "a record without a path or with a mode outside 2 to 4; nothing stored");
            return -3;
        }
    }
    auto lock = lockSettings(standin::Access::Exclusive);
    if (!lock)
        return -2;
    // Read under the same exclusive lock as the write; otherwise a change stored by another
    // process in between would be lost. A garbled file is left alone, since replacing it would
    // drop its other entries.
    auto file = readSettings();
    if (!file) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "the settings file is garbled; nothing stored");
        return -2;
    }
    file->interval = interval;
    // Paths not given keep what they have; new ones are added at the end.
    for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next) {
        // If the list names a path twice, the second record replaces the values of the first, so
        // the file never gets the duplicate that readSettings refuses.
        std::string path(r->path);
        auto it =
            std::find_if(file->entries.begin(), file->entries.end(), [&](const auto &e) { return e.first == path; });
        if (it != file->entries.end())
            it->second = settingsOf(*r);
        else
            file->entries.push_back({path, settingsOf(*r)});
    }
    std::string target = standin::treePath(kSettingsFile);
    const standin::FileWrite write {target, formatSettings(*file)};
    if (!standin::makeDirs(standin::treePath("data")) || !lock->writeRecord(std::span(&write, 1))) {
        logProblem(SOV_LOG_SYSFAIL, __LINE__, "cannot write " + target);
        return -2;
    }
    // Released before the event is set, so that a process woken by it does not have to wait for
    // this lock.
    lock.reset();
    HANDLE event = OpenEvent(0, 0, kReloadEvent);
    if (event == nullptr) {
        logProblem(SOV_LOG_CONFIG, __LINE__, "settings stored; the file-system monitor is not listening");
        return -1;
    }
    SetEvent(event);
    CloseHandle(event);
    return 0;
}

// Frees each record from *head on, so *head must itself come from the heap. Clearing *head makes a
// second call do nothing.
extern "C" void FreeMemofStruct(SOV_FS_THRESHOLD **head)
{
    if (head == nullptr)
        return;
    SOV_FS_THRESHOLD *r = *head;
    while (r != nullptr) {
        SOV_FS_THRESHOLD *next = r->next;
        std::free(r);
        r = next;
    }
    *head = nullptr;
}
