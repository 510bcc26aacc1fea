// The screen side of the sensor areas, shared by the temperature and voltage
// panels: the window, the list moves over the edited table, OK over the
// area's model, and the panels' opening chores. The rules are the area
// models' (settings/sensors.h); the two panels differ in their record types,
// texts, sizes and how they open, which each passes in a PanelLook, a Panel
// and through its record type.
#pragma once

#include "agentlib/ipmi.h"
#include "settings/message.h"
#include "settings/sensors.h"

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

namespace ipmi {

using settings::sensors::kNotPresent;
using settings::sensors::present;
using settings::sensors::settable;
using settings::sensors::Thresholds;
using settings::sensors::thresholdsOf;
using settings::sensors::Typed;

// The texts of the four threshold entries, in row order.
using EntryTexts = std::array<std::string, 4>;

// The entries' texts read as numbers (kit::parseNumber); no value where an
// entry holds no number.
Typed typedEntries(const EntryTexts &texts);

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
    // Whether the present thresholds of the sensor shown at opening start
    // disabled, given its MonitorFlag.
    bool (*startsDisabled)(DWORD monitorFlag);
};

// One sensor panel: what its module fixes, and the state while it is open.
// The newt callbacks reach it through the module's file-level instance.
template <class Rec> struct Panel {
    // Fixed by the module.
    const PanelLook *look = nullptr;
    settings::sensors::Refill refill = settings::sensors::Refill::FromFirstEmpty;
    // The area's model.
    std::optional<settings::Message> (*check)(const settings::sensors::Loaded<Rec> &,
                                              const settings::sensors::Values<Rec> &) = nullptr;
    bool (*store)(const settings::sensors::Loaded<Rec> &, settings::sensors::Values<Rec> &,
                  const settings::Notifier &) = nullptr;
    char *enable = nullptr;                // the check box's value, '*' or ' '
    DWORD *monitorFlagAtOpening = nullptr; // MonitorFlag of the record shown at opening
    newtCallback listFunc = nullptr;       // the module's list callback
    newtCallback checkBoxFunc = nullptr;   // the module's check-box callback

    // While open.
    const settings::sensors::Loaded<Rec> *loaded = nullptr; // the area as loaded
    settings::sensors::Values<Rec> edited {};               // the table the list moves and OK edit
    Rec *records = nullptr;                                 // edited.records
    DWORD SenNum = 0;                                       // records loaded
    Rec none {};                                            // stands for the "none" row
    DWORD current = 0;                                      // record shown by the box and entries
    bool listed = false;                                    // false while the list shows "none"
    std::array<newtComponent, 7> keepentry {};              // entries 1 to 6 by row; 1 and 6 only for version 1
    newtComponent ListCheck = nullptr;                      // the check box
};

// The check-box rule: entries 2 to 5 follow the box (and stay disabled for a
// sensor that is not settable); entries of absent thresholds stay disabled.
template <class Rec> void applyCheckBox(Panel<Rec> &p);

// The list's current row changed.
template <class Rec> void moveList(Panel<Rec> &p, newtComponent list);

// Builds the window over the loaded area, runs it until Cancel, a hot key or
// a successful write, and tears it down. The list moves and OK edit a copy
// of the loaded table.
template <class Rec> void runPanel(Panel<Rec> &p, const settings::sensors::Loaded<Rec> &loaded, int32_t version);

// What a sensor panel takes from its surroundings besides the agent: the
// allocation of its tables and the message box of its opening failures. The
// console uses calloc and msgWindow; tests pass their own.
struct Host {
    void *(*allocate)(size_t count, size_t size) = std::calloc;
    void (*show)(const char *title, const char *button, const char *text) = nullptr; // null: msgWindow
};
void show(const Host &host, const char *title, const char *button, const char *text);
// A model's message in the host's message box, with the button " ok ".
void showMessage(const Host &host, const settings::Message &message);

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

// The record index a list row carries as its key.
DWORD rowIndex(newtComponent list);

} // namespace ipmi
