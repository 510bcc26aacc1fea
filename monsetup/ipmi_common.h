// What the temperature and voltage panels share: the threshold rules, the
// keep-table bookkeeping behind the sensor list, and the window itself. The
// two panels differ in their record types, texts, sizes, one rule of the list
// move, the test of the write's result, and how they open; each passes those
// in a PanelLook and through its record type.
#pragma once

#include "ipmi.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <newt.h>
#include <optional>
#include <span>
#include <string>
#include <vector>

// 1 when min <= value <= max (signed), else 0.
int isnoterror(LONG value, LONG max, LONG min);
// 1 when a > b (signed), else 0.
int comparisionok(LONG a, LONG b);

namespace ipmi {

inline constexpr LONG kNotPresent = static_cast<LONG>(SOV_IPMI_NOT_PRESENT);

inline bool present(LONG threshold) { return threshold != kNotPresent; }

// The four thresholds in row order: upper fatal, upper warning, lower
// warning, lower fatal.
using Thresholds = std::array<LONG, 4>;
template <class Rec> inline constexpr std::array<LONG Rec::*, 4> kThresholdFields = {
    &Rec::UpperFatal, &Rec::UpperWarning, &Rec::LowerWarning, &Rec::LowerFatal};

template <class Rec> Thresholds thresholdsOf(const Rec &r)
{
    return {r.*kThresholdFields<Rec>[0], r.*kThresholdFields<Rec>[1], r.*kThresholdFields<Rec>[2],
            r.*kThresholdFields<Rec>[3]};
}

template <class Rec> bool settable(const Rec &r) { return r.Settable == 1; }

// Clears what the panel prepares before the load: the service fields at 0, 16,
// 20 and 40, ChangeFlag, the thresholds and limits; MonitorFlag becomes "not
// available" and Settable 0. The other service bytes are left alone.
template <class Rec> void prepareRecords(std::span<Rec> records)
{
    for (Rec &r : records) {
        r.Reserved0 = 0;
        r.ChangeFlag = 0;
        r.MonitorFlag = SOV_IPMI_NOT_PRESENT;
        r.Reserved16 = 0;
        r.Reserved20 = 0;
        for (LONG Rec::*f : kThresholdFields<Rec>)
            r.*f = 0;
        r.Reserved40 = 0;
        r.UpperMax = r.UpperMin = r.LowerMax = r.LowerMin = 0;
        r.Settable = 0;
    }
}

enum class Check { Passed, Range, Order };

// Range of every present threshold (upper ones within UpperMin..UpperMax,
// lower ones within LowerMin..LowerMax), then strict fall of the present ones
// from upper fatal to lower fatal. A range fault is reported before an order
// fault.
template <class Rec> Check checkSensor(const Rec &r);

struct Fault {
    Check check;
    DWORD sensor; // index of the first sensor that failed
};

// Validates, in index order, every sensor that is monitored (MonitorFlag
// neither 0 nor "not available") and settable; stops at the first that
// fails. A sensor that passes gets ChangeFlag 0 when its thresholds equal the
// load-time copy, else 1; the others keep theirs.
template <class Rec>
std::optional<Fault> validateSensors(std::span<Rec> records, const std::function<Thresholds(DWORD)> &loaded);

// What a list move does with the texts of the four threshold entries of the
// sensor being left (while its box is marked and it is settable).
enum class Refill {
    FromFirstEmpty, // from the first empty entry on, every entry takes the stored value
    EmptyOnly,      // only the empty entries take the stored value
};
using EntryTexts = std::array<std::string, 4>;
template <class Rec> void refillEntries(Refill rule, EntryTexts &texts, const Rec &r);

// Every present threshold takes the number in its entry; an entry with no
// number (kit::parseNumber) or with the not-present mark leaves it alone.
template <class Rec> void takeOverEntries(Rec &r, const EntryTexts &texts);

// MonitorFlag follows the check box (1 marked, 0 clear) unless the sensor
// cannot be monitored.
template <class Rec> void storeMonitorFlag(Rec &r, char mark);

// True when an entry of a present threshold holds the not-present mark: a
// typed value is never that mark, it is out of range.
template <class Rec> bool typesNotPresentMark(const Rec &r, const EntryTexts &texts);

// The text an entry shows for a value ("%ld").
std::string shownValue(LONG value);

// How one sensor panel looks and the rules where the two panels differ.
struct PanelLook {
    const char *titleId;   // window title; title of the empty-entry message
    const char *tabNameId; // title of the other messages
    const char *sensorId;  // label of the sensor list
    const char *enableId;  // check box
    std::array<const char *, 4> thresholdIds;
    int listWidth;
    int cellPad; // columns left of every label and entry of the threshold rows
    Refill refill;
    // Whether the present thresholds of the sensor shown at opening start
    // disabled, given its MonitorFlag.
    bool (*startsDisabled)(DWORD monitorFlag);
    bool (*writeSucceeded)(int result);
};

// One sensor panel: what its module fixes, and the state while it is open.
// The newt callbacks reach it through the module's file-level instance.
template <class Rec> struct Panel {
    // Fixed by the module.
    const PanelLook *look = nullptr;
    int (*write)(Rec *records, DWORD count) = nullptr;
    char *enable = nullptr;                // the check box's value, '*' or ' '
    DWORD *monitorFlagAtOpening = nullptr; // MonitorFlag of the record shown at opening
    newtCallback listFunc = nullptr;       // the module's list callback
    newtCallback checkBoxFunc = nullptr;   // the module's check-box callback

    // While open.
    Rec *records = nullptr;                     // the threshold table
    DWORD SenNum = 0;                           // records loaded
    std::function<Thresholds(DWORD)> loaded {}; // the load-time copy
    DWORD current = 0;                          // record shown by the box and entries
    bool listed = false;                        // false while the list shows "none"
    std::array<newtComponent, 7> keepentry {};  // entries 1 to 6 by row; 1 and 6 only for version 1
    newtComponent ListCheck = nullptr;          // the check box
};

// How a panel loads its tables: the two service calls, the test of the
// threshold call's result and the log texts.
template <class NameRec, class Rec> struct LoadSteps {
    const char *module;
    const char *kind; // "temperature" or "voltage", for the log
    DWORD handled;    // sensors the bookkeeping covers; a larger count is cut
    int (*location)(DWORD *count, NameRec *names);
    int (*thresholds)(NameRec *names, Rec *records, DWORD count);
    bool (*thresholdsSucceeded)(int result);
    const char *locationFailed; // log lines
    const char *thresholdsFailed;
    int line; // where the log lines stand in the module's source
};

// The location call (nonzero: success), then the threshold call for at most
// `handled` sensors. 1 on success, 0 on failure (logged).
template <class NameRec, class Rec>
int loadTables(const LoadSteps<NameRec, Rec> &steps, NameRec *names, Rec *records, DWORD *SenNum);

// The check-box rule: entries 2 to 5 follow the box (and stay disabled for a
// sensor that is not settable); entries of absent thresholds stay disabled.
template <class Rec> void applyCheckBox(Panel<Rec> &p);

// The list's current row changed.
template <class Rec> void moveList(Panel<Rec> &p, newtComponent list);

// Builds the window over the loaded table of count records, runs it until
// Cancel, a hot key or a successful write, and tears it down. names[i] is
// record i's name; loaded(i) its thresholds as loaded.
template <class Rec> void runPanel(Panel<Rec> &p, Rec *records, DWORD count, std::function<Thresholds(DWORD)> loaded,
                                   const std::vector<std::string> &names, int32_t version);

// What a sensor panel takes from its surroundings besides the agent: the
// allocation of its tables and the message box of its opening failures. The
// console uses calloc and msgWindow; tests pass their own.
struct Host {
    void *(*allocate)(size_t count, size_t size) = std::calloc;
    void (*show)(const char *title, const char *button, const char *text) = nullptr; // null: msgWindow
};
void show(const Host &host, const char *title, const char *button, const char *text);
// The message box from two catalogue texts with the button " ok ".
void showMessage(const Host &host, const char *titleId, const char *messageId);

// A panel's table, zero-filled, freed on every way out; null when the
// allocation failed.
struct Freer {
    void operator()(void *p) const { std::free(p); }
};
template <class T> using Table = std::unique_ptr<T[], Freer>;
template <class T> Table<T> allocTable(const Host &host, size_t count)
{
    return Table<T>(static_cast<T *>(host.allocate(count, sizeof(T))));
}

// Publishes a table in the module's pointer for as long as the panel is open.
template <class T> class Published {
public:
    Published(T *&pointer, T *table) : pointer_(pointer) { pointer_ = table; }
    ~Published() { pointer_ = nullptr; }
    Published(const Published &) = delete;
    Published &operator=(const Published &) = delete;

private:
    T *&pointer_;
};

// The sensor names of a name table as the list shows them.
template <class NameRec> std::vector<std::string> sensorNames(const NameRec *names, DWORD count)
{
    std::vector<std::string> out;
    for (DWORD i = 0; i < count; ++i)
        out.emplace_back(names[i].SensorName, strnlen(names[i].SensorName, sizeof names[i].SensorName));
    return out;
}

// The record index a list row carries as its key.
DWORD rowIndex(newtComponent list);

} // namespace ipmi
