// File-system settings: the file-system monitor's interval and, per mounted
// file system, whether it is monitored and its fatal and warning thresholds
// as usage percent or as free space.
//
// Every file system's thresholds are held in two forms, usage percent and
// free space in MiB, linked by its size S in units of 100 MiB: a percent p is
// S * (100 - p) MiB free, and s MiB free is (100 * S - s) / S percent.
//
// Its keys are the table Keys() gives: the interval, then per file system
// "<path>.mode" and "<path>.<threshold>_percent" and "_space" for each
// threshold. A path always begins with "/", so no key of a file system is
// "interval".
#pragma once

#include "agentlib/filesystem_settings.h"
#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace settings::filesystems {

inline constexpr uint64_t kFsSizeUnit = 104857600; // 100 MiB

// The console's radio buttons; the mode of button i is i + 2.
enum FsRadio : int { kFsNoRadio = -1, kFsNotMonitored = 0, kFsPercent = 1, kFsFreeSpace = 2 };

// Four thresholds in the console's entry order: fatal report, warning report,
// fatal reset, warning reset. No value: the entry holds no number.
using FsNumbers = std::array<std::optional<int64_t>, 4>;

// S of a file system of blocks * blockSize bytes, rounded down.
uint64_t FsSizeUnits(uint64_t blocks, uint64_t blockSize);

// S of the file system mounted at path; nothing when it cannot be measured.
std::optional<uint64_t> MeasureSize(const char *path);

// Direction 0: percent to free space, S * (100 - value). Direction 1: free
// space to percent, (100 * S - value) / S rounded down; 0 when S is 0 (there
// is nothing to divide by). Exact in 64 bits for every S and 32-bit value.
int64_t ConvertThreshold(uint64_t size, int64_t value, int direction);

// The largest value a threshold may take in a mode: 100 in percent mode;
// in free-space mode 100 * S, held to what the 32-bit field can take.
int64_t FsLimit(int radio, uint64_t size);

// 1 when a value is above the limit, else 2 when one is negative, else 0.
int TestCurrentFSValue(std::span<const int64_t, 4> values, int64_t limit);

// Each number from 0 to 100 sets that threshold's percent and its free-space
// form (held to the 32-bit field); a number out of range, or none, leaves
// both forms as they were.
void PercentToBytes(SOV_FS_THRESHOLD &record, uint64_t size, const FsNumbers &typed);
// Each number from 0 to FsLimit of free-space mode sets that threshold's
// space and its percent form; then the percents are put in strict order
// (fatal report > fatal reset > warning report > warning reset). With S = 0
// the percents are left as they are.
void BytesToPercent(SOV_FS_THRESHOLD &record, uint64_t size, const FsNumbers &typed);

// The record's thresholds in the console's entry order, in either form.
FsNumbers PercentsOf(const SOV_FS_THRESHOLD &record);
FsNumbers SpacesOf(const SOV_FS_THRESHOLD &record);

// Stores what the entries hold into the record by the selected radio button:
// its mode, and in percent or free-space mode the thresholds, an entry that
// holds no number standing for the record's own value. With no button
// selected the record is left as it is.
void KeepFSValue(SOV_FS_THRESHOLD &record, uint64_t size, int radio, const FsNumbers &typed);

// A radio button pressed while the entries show the form of shownMode: the
// record takes the button's mode, and unless the button is "not monitored"
// what the entries hold goes into the record in the form they show (an
// entry with no number standing for the record's own value) before they
// switch to the other form.
void SwitchMode(SOV_FS_THRESHOLD &record, uint64_t size, int radio, LONG shownMode, const FsNumbers &typed);

// True when every record of the list has a mode from 2 to 4.
bool FsModesValid(const SOV_FS_THRESHOLD *head);

// The record at an index of a list, or null past its end.
SOV_FS_THRESHOLD *FsRecordAt(SOV_FS_THRESHOLD *head, size_t index);

// 1 when any record or the interval differs from the stored list (lists of
// different lengths count as changed), else 0. A changed record that is not
// monitored gets its stored thresholds back.
int Test_Changed(SOV_FS_THRESHOLD *working, const SOV_FS_THRESHOLD *stored, LONG interval, LONG storedInterval);

// The console's check of the thresholds typed for a file system in percent or
// free-space mode: an entry with no number ("INPUT_NULL_ID"), else a value
// out of 0..FsLimit ("FILEERR_FATALB_ID"). Nothing in the other modes.
std::optional<Message> CheckTyped(int radio, const FsNumbers &typed, uint64_t size);

// "INPUT_NULL_ID" when the interval is no number.
std::optional<Message> CheckInterval(std::optional<int32_t> interval);

// The service's judgement (TestInputFilesysParameter) as the console shows
// it: one message per bit in bit order; "FUNC_CALL_ERR" names the check.
std::vector<Message> Judgement(int bits);

struct FileSystem {
    std::string path;
    std::string text; // the service's own description, stored back as it is
    int32_t mode = SOV_FS_MODE_OFF;
    int32_t fatalReportPercent = 0;
    int32_t fatalResetPercent = 0;
    int32_t warningReportPercent = 0;
    int32_t warningResetPercent = 0;
    int32_t fatalReportSpace = 0;
    int32_t fatalResetSpace = 0;
    int32_t warningReportSpace = 0;
    int32_t warningResetSpace = 0;
    int32_t spare = 0;
    uint64_t size = 0; // S, measured (a fact of the machine, never stored)

    bool operator==(const FileSystem &) const = default;
};

struct Values {
    std::optional<int32_t> interval; // no value: the entry holds no number
    std::vector<FileSystem> list;    // in the service's order

    bool operator==(const Values &) const = default;
};

// A record as the model holds it; S comes separately.
FileSystem FileSystemOf(const SOV_FS_THRESHOLD &record, uint64_t size);
// The record of a file system as the service takes it (next is null).
SOV_FS_THRESHOLD RecordOf(const FileSystem &fileSystem);

// Reads the list and measures every file system. Failures: the list cannot
// be read, or holds a mode the console does not know (logged):
// "STORERR_NONESEL_ID", what the console answers while it shows "none"; a
// file system that cannot be measured (logged): "FUNC_CALL_ERR" for statfs.
std::variant<Values, Message> Load();

// The first refusal: an interval with no number; then, when anything
// changed, each changed monitored file system's thresholds in its mode
// (CheckTyped), then the service's judgement (its first message).
std::optional<Message> Check(const Values &loaded, const Values &edited);

// The keys. Values are taken as the panel takes what its entries show: the
// mode as its radio button (the thresholds shown go into the record in the
// form shown before the switch), a threshold only in the form of the mode
// and only while monitored, and every threshold sets both forms through the
// size of the file system. A value the panel refuses at OK (a percent above
// 100, a space above the size, a negative one) is kept as typed and refused
// by Check with the panel's message. A value equal to the one the key holds
// changes nothing, and so does a threshold of the form not shown (or of a
// file system not monitored) given the value it was loaded with. Only a
// monitored file system's thresholds count as changed.
const keys::Table<Values, Values> &Keys();
// Keys of what differs.
inline std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}

// The console's OK after it took the shown file system's entries: an interval
// with no number is refused; with nothing changed (Test_Changed) nothing is
// written; else the service judges the list (every message, in bit order)
// and ResetFilesysService stores it, -2 answered "STORERR_WRITE_ID". A file
// system that is not monitored is stored with the thresholds loaded. True
// when the panel may close.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Values, Values, filesystems::Load, filesystems::Check, filesystems::Store, filesystems::Keys> {
    static constexpr std::string_view kName = "filesystems";
    // The panel's OK: what it refuses before its model stores is refused
    // first.
    static bool Store(const Values &l, const Values &v, const Notifier &n)
    {
        return !Refused(Check(l, v), n) && filesystems::Store(l, v, n);
    }
};

} // namespace settings::filesystems
