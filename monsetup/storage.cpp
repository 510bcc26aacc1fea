// Storage panel: the storage monitor's interval, and per disk device a reset,
// a return to the default thresholds and (with a 3.8 agent) the threshold
// sub-panel, which edits the four error kinds of one device in memory. OK in
// the panel stores the interval and every device through the storage
// settings service.
#include "monsetup/storage.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "kit/readstrfile.h"
#include "monsetup/panels.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <newt.h>
#include <string>
#include <vector>

// ---- Decisions -------------------------------------------------------------

std::optional<int32_t> StorageInterval(std::string_view entry)
{
    auto v = kit::parseNumber(entry);
    if (!settings::storage::IntervalAccepted(v))
        return std::nullopt;
    return v;
}

StorageEntries StorageEntriesOf(const SOV_STORAGE_KIND &kind)
{
    return {std::to_string(kind.fatal), std::to_string(kind.warning)};
}

void StorageKeepKind(SOV_STORAGE_KIND &working, const SOV_STORAGE_KIND &stored, bool ticked,
                     const StorageEntries &entries)
{
    settings::storage::KeepKind(working, stored, ticked, kit::parseNumber(entries.fatal),
                                kit::parseNumber(entries.warning));
}

settings::storage::SubPanelVerdict StorageSubPanelOk(SOV_STORAGE_THRESHOLD &working, SOV_STORAGE_THRESHOLD &stored,
                                                     int kind, bool ticked, const StorageEntries &entries)
{
    return settings::storage::SubPanelOk(working, stored, kind, ticked, kit::parseNumber(entries.fatal),
                                         kit::parseNumber(entries.warning));
}

std::string StorageSubPanelTitle(std::string_view device, std::string_view suffix)
{
    constexpr size_t kTitleMax = 111;
    // A buffer of kTitleMax + 1 bytes with its NUL.
    return settings::CutAtCharacter(std::string(device) + std::string(suffix), kTitleMax + 1);
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr const char *kTitleId = "TITTLE_STORAGE_ID";
constexpr int kDeviceRowSize = 20; // "%-20s": nineteen characters shown
constexpr int kKindRowSize = 32;   // "%-32s": thirty-one characters shown
constexpr int kIntervalWidth = 5;
constexpr int kThresholdWidth = 4;
constexpr int kKindListHeight = 6;

// The tables the settings service fills, allocated while the panel is open.
struct StorageTables {
    SOV_STORAGE_NAME HD[SOV_STORAGE_MAX_DEVICES];
    SOV_STORAGE_THRESHOLD value[SOV_STORAGE_MAX_DEVICES];
    SOV_STORAGE_THRESHOLD value_tmp[SOV_STORAGE_MAX_DEVICES];
};

// Panel state, valid while the panel is open (one panel runs at a time).
std::unique_ptr<StorageTables> tables;
LONG count = 0;          // devices in the tables
LONG interval = 0;       // as read, or as last accepted
int value_changed = 0;   // the tables or the interval differ from what was read
bool tablesRead = false; // false: the list shows "none"

// Sub-panel state, valid while the sub-panel is open.
int ListSelect = 0;         // the device being edited
int LastSelect = 0;         // the kind the entries show
char EnableThreshold = ' '; // the check box's value
newtComponent ListCheck = nullptr;
newtComponent StorageCheck = nullptr; // the check box the list callback repaints

void ResetPanelState()
{
    tables.reset();
    count = 0;
    interval = 0;
    value_changed = 0;
    tablesRead = false;
}

void ResetSubPanelState()
{
    ListSelect = 0;
    LastSelect = 0;
    EnableThreshold = ' ';
    ListCheck = nullptr;
    StorageCheck = nullptr;
    CheckStruct = {};
}

void ShowStorageMessage(const char *id) { kit::message(kTitleId, id); }

// A device's name, read no further than its entry.
std::string DeviceName(int index)
{
    const char *entry = tables->HD[index];
    return std::string(entry, strnlen(entry, SOV_STORAGE_NAME_SIZE));
}

// The tables as the model holds them, with an interval.
settings::storage::Values TableValues(LONG withInterval)
{
    settings::storage::Values out;
    out.interval = withInterval;
    for (int i = 0; i < count; ++i)
        out.devices.push_back({DeviceName(i), settings::storage::KindsOf(tables->value[i])});
    return out;
}

// The selected device, or nothing when the list holds no device.
std::optional<int> SelectedDevice(newtComponent list)
{
    if (!tablesRead || count <= 0)
        return std::nullopt;
    const long key = kit::currentKey(list);
    if (key < 0 || key >= count)
        return std::nullopt;
    return static_cast<int>(key);
}

// The answer of a reset or default: a message for the two failures.
void Accepted(int result)
{
    if (auto failure = settings::storage::ServiceMessage(result))
        kit::show(*failure);
}

// ---- Threshold sub-panel ---------------------------------------------------

enum SubSlot { kFatalEntry = 0, kWarningEntry = 1, kSubSlotCount = 2 };

StorageEntries ReadSubEntries(const newtComponent *entries)
{
    return {kit::entryText(entries[kFatalEntry]), kit::entryText(entries[kWarningEntry])};
}

// Error-kind list callback: the entries and the check box follow the kind.
void ListFunc(newtComponent list, void *data)
{
    auto entries = static_cast<newtComponent *>(data);
    const long k = kit::currentKey(list);
    if (k < 0 || k >= SOV_STORAGE_KIND_COUNT || tables == nullptr || entries == nullptr || ListCheck == nullptr)
        return;
    StorageCheck = ListCheck;
    SOV_STORAGE_THRESHOLD &working = tables->value_tmp[ListSelect];
    StorageKeepKind(working.kind[LastSelect], tables->value[ListSelect].kind[LastSelect], EnableThreshold == '*',
                    ReadSubEntries(entries));
    const SOV_STORAGE_KIND &shown = working.kind[k];
    const StorageEntries texts = StorageEntriesOf(shown);
    kit::setEntry(entries[kFatalEntry], texts.fatal);
    kit::setEntry(entries[kWarningEntry], texts.warning);
    const char mark = shown.enable == SOV_STORAGE_MONITORED ? '*' : ' ';
    newtCheckboxSetValue(StorageCheck, mark);
    kit::repaintMark(StorageCheck, mark);
    CheckButtonFunc(nullptr, nullptr);
    LastSelect = static_cast<int>(k);
    kit::cursorBackToRow(list);
}

void ThresholdSubPanel(int device)
{
    if (tables == nullptr || device < 0 || device >= count)
        return;
    kit::ScopedReset state(ResetSubPanelState);
    ListSelect = device;
    LastSelect = 0;
    tables->value_tmp[device] = tables->value[device];
    const SOV_STORAGE_KIND &first = tables->value_tmp[device].kind[0];

    newtkit::Form form;
    newtComponent entries[kSubSlotCount] {};
    newtComponent label = newtLabel(-1, -1, kit::text("STOGSUB_THRESHOLD_ID").c_str());
    std::vector<std::string> rows;
    for (const char *id : {"STOGSUB_RECOERR_ID", "STOGSUB_NRERR_ID", "STOGSUB_MEDERR_ID", "STOGSUB_HWERR_ID"})
        rows.push_back(kit::padded(kit::text(id), kKindRowSize));
    newtComponent list = kit::listOf(rows, kKindListHeight);
    // Selected before the callback is attached: newt calls a list's callback
    // when its selection is set.
    newtListboxSetCurrent(list, 0);

    EnableThreshold = first.enable == SOV_STORAGE_MONITORED ? '*' : ' ';
    newtComponent check =
        newtCheckbox(-1, -1, kit::text("STOGSUB_ENABLE_ID").c_str(), EnableThreshold, nullptr, &EnableThreshold);
    ListCheck = check;
    const bool enabled = EnableThreshold == '*';
    entries[kFatalEntry] = kit::numericEntry(std::to_string(first.fatal), kThresholdWidth, enabled);
    entries[kWarningEntry] = kit::numericEntry(std::to_string(first.warning), kThresholdWidth, enabled);
    CheckStruct = {entries, kFatalEntry, kWarningEntry, &EnableThreshold};
    newtComponentAddCallback(check, CheckButtonFunc, nullptr);
    newtComponentAddCallback(list, ListFunc, entries);

    newtComponent fatalLabel = newtLabel(-1, -1, kit::text("FILE_FATAL_ID").c_str());
    newtComponent warningLabel = newtLabel(-1, -1, kit::text("FILE_WARNING_ID").c_str());
    newtComponent ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    newtComponent cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());

    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid top = newtCreateGrid(2, 2);
    cell(top, 0, 0, label, {.top = -1}, left);
    cell(top, 1, 0, ok, {.left = 1, .top = 1});
    cell(top, 0, 1, list, {.top = -4}, left);
    cell(top, 1, 1, cancel, {.left = 1});
    newtGrid boxGrid = newtCreateGrid(1, 1);
    cell(boxGrid, 0, 0, check);
    newtGrid thresholds = newtCreateGrid(2, 2);
    cell(thresholds, 0, 0, fatalLabel, {}, left);
    cell(thresholds, 1, 0, entries[kFatalEntry], {.left = 3}, left);
    cell(thresholds, 0, 1, warningLabel, {}, left);
    cell(thresholds, 1, 1, entries[kWarningEntry], {.left = 3}, left);
    newtGrid outer = newtCreateGrid(1, 3);
    cell(outer, 0, 0, top);
    cell(outer, 0, 1, boxGrid, {.left = 2, .top = -2}, left);
    cell(outer, 0, 2, thresholds, {.left = 6, .top = -1}, left);

    newtFormAddComponents(form, list, check, entries[kFatalEntry], entries[kWarningEntry], ok, cancel, label,
                          fatalLabel, warningLabel, nullptr);
    const std::string title = StorageSubPanelTitle(DeviceName(device), kit::text("STOGSUB_THRESHOLD1_ID"));
    form.openWindow(outer, title.c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});

    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(cancel))
            return;
        if (!ended.pressed(ok))
            continue;
        settings::storage::SubPanelVerdict verdict =
            StorageSubPanelOk(tables->value_tmp[device], tables->value[device], LastSelect, EnableThreshold == '*',
                              ReadSubEntries(entries));
        value_changed |= verdict.changed;
        if (auto refusal = settings::storage::SubPanelMessage(verdict.result)) {
            kit::show(*refusal);
            continue;
        }
        return;
    }
}

// ---- Storage panel ---------------------------------------------------------

void LoadStorageTables()
{
    tables = std::make_unique<StorageTables>();
    tablesRead = settings::storage::StorageReadTables(interval, count, tables->HD, tables->value);
}

newtComponent DeviceList()
{
    newtComponent list = newtListbox(-1, -1, 1, 0);
    if (!tablesRead) {
        newtListboxAppendEntry(list, kit::padded("none", kDeviceRowSize).c_str(), kit::rowKey(1));
    } else {
        for (LONG i = 0; i < count; ++i)
            newtListboxAppendEntry(list, kit::padded(DeviceName(i), kDeviceRowSize).c_str(), kit::rowKey(i));
        // An empty list keeps the width of a device row.
        if (count == 0)
            newtListboxSetWidth(list, kDeviceRowSize - 1);
    }
    newtListboxSetCurrent(list, 0);
    return list;
}

struct StorageButtons {
    newtComponent thresholds = nullptr; // agent 3.8 only
    newtComponent reset = nullptr;
    newtComponent defaults = nullptr; // agent 3.8 only
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
};

// The form loop. Actions and a refused OK run the form again; everything
// else leaves the panel.
void RunStoragePanel(newtComponent form, newtComponent entry, newtComponent list, const StorageButtons &b)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        const bool action = ended.pressed(b.thresholds) || ended.pressed(b.reset) || ended.pressed(b.defaults);
        if (action) {
            auto device = SelectedDevice(list);
            if (!device)
                ShowStorageMessage("STORERR_NONESEL_ID");
            else if (ended.pressed(b.thresholds))
                ThresholdSubPanel(*device);
            else if (ended.pressed(b.reset))
                Accepted(ResetStorageService(*device + 1));
            else
                Accepted(SetDefaultStorageService(interval, count, tables->HD, tables->value, *device));
            continue;
        }
        if (!ended.pressed(b.ok))
            return;
        if (!tablesRead) {
            ShowStorageMessage("STORERR_NONESEL_ID");
            continue;
        }
        // The model judges the interval against the one last accepted and
        // writes the tables as they stand when anything was edited.
        const auto typed = kit::parseNumber(kit::entryText(entry));
        const settings::storage::Values loaded = TableValues(interval);
        settings::storage::Values edited = loaded;
        edited.interval = typed;
        const bool closes = settings::storage::Store(
            loaded, edited, [](const settings::Message &m) { kit::show(m); }, value_changed != 0);
        if (settings::storage::IntervalAccepted(typed) && *typed != interval) {
            value_changed = 1;
            interval = *typed;
        }
        if (closes)
            return;
    }
}

} // namespace

void StoragePanel(int32_t version)
{
    kit::ScopedReset state(ResetPanelState);
    LoadStorageTables();

    newtkit::Form form;
    newtComponent intervalLabel = newtLabel(-1, -1, kit::text("CPU_SAMPLE_ID").c_str());
    newtComponent deviceLabel = newtLabel(-1, -1, kit::text("STOG_DEVICE_ID").c_str());
    newtComponent list = DeviceList();
    newtComponent entry = kit::numericEntry(std::to_string(interval), kIntervalWidth);

    const bool full = version == 1;
    StorageButtons b;
    if (full)
        b.thresholds = newtButton(-1, -1, kit::text("MYLEX_THRESHOLD_ID").c_str());
    b.reset = newtButton(-1, -1, kit::text("STOG_RESET_ID").c_str());
    if (full)
        b.defaults = newtButton(-1, -1, kit::text("STOG_DEFAULT_ID").c_str());
    b.ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    b.cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());

    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid intervalRow = newtCreateGrid(2, 1);
    cell(intervalRow, 0, 0, intervalLabel, {}, left);
    cell(intervalRow, 1, 0, entry, {.left = 2}, left);
    newtGrid deviceRow = newtCreateGrid(2, 1);
    cell(deviceRow, 0, 0, deviceLabel);
    cell(deviceRow, 1, 0, list, {.left = 2});
    newtGrid actions = newtCreateGrid(full ? 3 : 1, 1);
    if (full) {
        cell(actions, 0, 0, b.thresholds);
        cell(actions, 1, 0, b.reset, {.left = 1});
        cell(actions, 2, 0, b.defaults, {.left = 1});
    } else {
        cell(actions, 0, 0, b.reset, {.left = 13, .right = 13});
    }
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, b.ok, {.left = 2});
    cell(buttons, 1, 0, b.cancel, {.left = 2});
    newtGrid outer = newtCreateGrid(1, 4);
    cell(outer, 0, 0, intervalRow, {}, left);
    cell(outer, 0, 1, deviceRow, {.top = 1}, left);
    cell(outer, 0, 2, actions, {.top = 1});
    cell(outer, 0, 3, buttons, {.top = 1});

    // Focus order first; the labels take no focus.
    newtFormAddComponents(form, entry, list, nullptr);
    for (newtComponent c : {b.thresholds, b.reset, b.defaults, b.ok, b.cancel, intervalLabel, deviceLabel})
        if (c != nullptr)
            newtFormAddComponent(form, c);
    form.openWindow(outer, kit::text(kTitleId).c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});
    RunStoragePanel(form, entry, list, b);
}
