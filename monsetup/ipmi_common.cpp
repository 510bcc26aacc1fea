#include "monsetup/ipmi_common.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "kit/readstrfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace ipmi {

using settings::sensors::Refill;

Typed typedEntries(const EntryTexts &texts)
{
    Typed typed;
    for (size_t k = 0; k < texts.size(); ++k)
        typed[k] = kit::parseNumber(texts[k]);
    return typed;
}

namespace {

constexpr int kEntryWidth = 8;
constexpr int kFirstThresholdEntry = 2; // keepentry index of the upper fatal entry

using kit::setDisabled;

// Record i of the edited table; with no sensor loaded, the list's "none" row
// stands for a prepared record (not available, not settable).
template <class Rec> Rec &recordAt(Panel<Rec> &p, DWORD i) { return i < p.SenNum ? p.records[i] : p.none; }

template <class Rec> newtComponent thresholdEntry(const Panel<Rec> &p, size_t k)
{
    return p.keepentry[kFirstThresholdEntry + k];
}

template <class Rec> EntryTexts readEntries(const Panel<Rec> &p)
{
    EntryTexts texts;
    for (size_t k = 0; k < texts.size(); ++k)
        texts[k] = kit::entryText(thresholdEntry(p, k));
    return texts;
}

// Shows record r in the four threshold entries: a settable sensor's present
// thresholds as numbers, everything else as "0" with the entry disabled.
template <class Rec> void showThresholds(Panel<Rec> &p, const Rec &r)
{
    Thresholds t = thresholdsOf(r);
    for (size_t k = 0; k < t.size(); ++k) {
        newtComponent entry = thresholdEntry(p, k);
        if (settable(r) && present(t[k])) {
            kit::setEntry(entry, shownValue(t[k]));
        } else {
            kit::setEntry(entry, "0");
            setDisabled(entry, true);
        }
    }
}

// Runs the OK steps; true once the table has been written.
template <class Rec> bool pressOk(Panel<Rec> &p, newtComponent list)
{
    const PanelLook &look = *p.look;
    Rec &shown = recordAt(p, rowIndex(list));
    const Typed typed = typedEntries(readEntries(p));
    if (*p.enable == '*' && settable(shown)) {
        // An entry that holds no number is answered as an empty one.
        for (const std::optional<LONG> &t : typed)
            if (!t) {
                kit::message(look.titleId, "INPUT_NULL_ID");
                return false;
            }
        // The not-present mark is never a typed value: typed into a present
        // threshold it is out of range.
        if (settings::sensors::typesNotPresentMark(shown, typed)) {
            kit::show(settings::sensors::faultMessage(look.tabNameId, settings::sensors::Check::Range));
            return false;
        }
    }
    settings::sensors::storeMonitorFlag(shown, *p.enable);
    if (shown.MonitorFlag == 1 && settable(shown))
        settings::sensors::takeOverEntries(shown, typed);

    if (auto refusal = p.check(*p.loaded, p.edited)) {
        kit::show(*refusal);
        return false;
    }
    return p.store(*p.loaded, p.edited, [](const settings::Message &m) { kit::show(m); });
}

} // namespace

std::string shownValue(LONG value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

DWORD rowIndex(newtComponent list) { return static_cast<DWORD>(kit::currentKey(list)); }

void show(const Host &host, const char *title, const char *button, const char *text)
{
    (host.show != nullptr ? host.show : msgWindow)(title, button, text);
}

void showMessage(const Host &host, const settings::Message &message)
{
    const kit::MessageTexts shown = kit::messageTexts(message);
    show(host, shown.title.c_str(), kit::kOkLabel, shown.text.c_str());
}

template <class Rec> void applyCheckBox(Panel<Rec> &p)
{
    CheckButtonFunc(p.ListCheck, nullptr);
    const Rec &r = recordAt(p, p.current);
    Thresholds t = thresholdsOf(r);
    for (size_t k = 0; k < t.size(); ++k)
        if ((*p.enable == '*' && !settable(r)) || !present(t[k]))
            setDisabled(thresholdEntry(p, k), true);
}

template <class Rec> void moveList(Panel<Rec> &p, newtComponent list)
{
    const DWORD n = rowIndex(list);
    if (!p.listed || n == p.current || n >= p.SenNum)
        return;
    Rec &leaving = recordAt(p, p.current);
    if (*p.enable == '*' && settable(leaving)) {
        Typed typed = typedEntries(readEntries(p));
        settings::sensors::refillEntries(p.refill, typed, leaving);
        settings::sensors::takeOverEntries(leaving, typed);
    }
    settings::sensors::storeMonitorFlag(leaving, *p.enable);

    p.current = n;
    const Rec &r = p.records[n];
    showThresholds(p, r);
    // Sets the box's value (and so *p.enable) and draws the new mark.
    newtCheckboxSetValue(p.ListCheck, r.MonitorFlag == 1 ? '*' : ' ');
    newtCheckboxSetFlags(p.ListCheck, NEWT_FLAG_DISABLED,
                         r.MonitorFlag == SOV_IPMI_NOT_PRESENT ? NEWT_FLAGS_SET : NEWT_FLAGS_RESET);
    applyCheckBox(p);
    if (!settable(r))
        for (size_t k = 0; k < 4; ++k)
            setDisabled(thresholdEntry(p, k), true);
    // Redrawing the box and the entries moved the cursor; it goes back to the
    // list, which keeps the focus.
    kit::cursorBackTo(list);
}

namespace {

// The components of a sensor window (the entries live in Panel::keepentry).
struct SensorWindow {
    newtComponent sensorLabel = nullptr;
    newtComponent list = nullptr;
    newtComponent check = nullptr;
    std::vector<newtComponent> rowLabels; // by row, firstRow..lastRow
    int firstRow = 2;
    int lastRow = 5;
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
};

// Creates the components over the loaded table and shows the first listed
// sensor in the box and the entries.
template <class Rec> SensorWindow buildSensorWindow(Panel<Rec> &p, int32_t version)
{
    const PanelLook &look = *p.look;
    SensorWindow w;
    // The box and the entries start from the first sensor the list shows, so
    // they are in step with the list even when record 0 has no row.
    p.listed = false;
    p.current = 0;
    for (DWORD i = 0; i < p.SenNum; ++i)
        if (p.records[i].MonitorFlag != SOV_IPMI_NOT_PRESENT) {
            p.current = i;
            p.listed = true;
            break;
        }
    const Rec &first = recordAt(p, p.current);
    DWORD flag = p.listed ? first.MonitorFlag : SOV_IPMI_NOT_PRESENT;
    *p.monitorFlagAtOpening = flag;

    w.sensorLabel = newtLabel(-1, -1, kit::text(look.sensorId).c_str());
    w.list = newtListbox(-1, -1, 1, NEWT_FLAG_SCROLL);
    newtListboxSetWidth(w.list, look.listWidth);
    for (DWORD i = 0; i < p.SenNum; ++i)
        if (p.records[i].MonitorFlag != SOV_IPMI_NOT_PRESENT)
            newtListboxAppendEntry(w.list, p.loaded->names[i].c_str(), kit::rowKey(i));
    if (!p.listed)
        newtListboxAppendEntry(w.list, "none", kit::rowKey(0));
    newtListboxSetCurrent(w.list, 0);

    char mark = flag != 0 && flag != SOV_IPMI_NOT_PRESENT ? '*' : ' ';
    w.check = newtCheckbox(-1, -1, kit::text(look.enableId).c_str(), mark, nullptr, p.enable);
    if (flag == SOV_IPMI_NOT_PRESENT)
        newtCheckboxSetFlags(w.check, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    p.ListCheck = w.check;

    // Rows 1 and 6 (the non-recoverable thresholds) exist for a 3.8 agent
    // only and always show a disabled "0".
    w.firstRow = version == 1 ? 1 : 2;
    w.lastRow = version == 1 ? 6 : 5;
    const char *rowIds[7] = {nullptr,
                             "VOL_HNORECO_ID",
                             look.thresholdIds[0],
                             look.thresholdIds[1],
                             look.thresholdIds[2],
                             look.thresholdIds[3],
                             "VOL_LNORECO_ID"};
    p.keepentry = {};
    for (int row = w.firstRow; row <= w.lastRow; ++row) {
        w.rowLabels.push_back(newtLabel(-1, -1, kit::text(rowIds[row]).c_str()));
        p.keepentry[row] = kit::numericEntry("0", kEntryWidth);
    }
    if (version == 1) {
        setDisabled(p.keepentry[1], true);
        setDisabled(p.keepentry[6], true);
    }
    if (p.listed) {
        showThresholds(p, first);
        Thresholds t = thresholdsOf(first);
        for (size_t k = 0; k < t.size(); ++k)
            if (settable(first) && present(t[k]))
                setDisabled(thresholdEntry(p, k), look.startsDisabled(flag));
    } else {
        for (size_t k = 0; k < 4; ++k)
            setDisabled(thresholdEntry(p, k), true);
    }

    CheckStruct = {p.keepentry.data(), kFirstThresholdEntry, kFirstThresholdEntry + 3, p.enable};
    newtComponentAddCallback(w.check, p.checkBoxFunc, p.keepentry.data());
    newtComponentAddCallback(w.list, p.listFunc, p.keepentry.data());

    w.ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    w.cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    return w;
}

template <class Rec> newtGrid layOutSensorWindow(const Panel<Rec> &p, const SensorWindow &w)
{
    using kit::cell;
    const int pad = p.look->cellPad;
    newtGrid rows = newtCreateGrid(2, w.lastRow - w.firstRow + 1);
    for (int row = w.firstRow; row <= w.lastRow; ++row) {
        int y = row - w.firstRow;
        cell(rows, 0, y, w.rowLabels[static_cast<size_t>(y)], {.left = pad, .top = 1}, NEWT_ANCHOR_LEFT);
        cell(rows, 1, y, p.keepentry[row], {.left = pad, .top = 1}, NEWT_ANCHOR_LEFT);
    }
    newtGrid sensorRow = newtCreateGrid(2, 1);
    cell(sensorRow, 0, 0, w.sensorLabel, {}, NEWT_ANCHOR_LEFT);
    cell(sensorRow, 1, 0, w.list, {.left = 2, .right = 2}, NEWT_ANCHOR_LEFT);
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, w.ok, {.left = 3}, NEWT_ANCHOR_TOP);
    cell(buttons, 1, 0, w.cancel, {.left = 3}, NEWT_ANCHOR_TOP);
    newtGrid grid = newtCreateGrid(1, 4);
    cell(grid, 0, 0, sensorRow, {}, NEWT_ANCHOR_TOP);
    cell(grid, 0, 1, w.check, {.top = 1}, NEWT_ANCHOR_LEFT);
    cell(grid, 0, 2, rows, {}, NEWT_ANCHOR_TOP);
    cell(grid, 0, 3, buttons, {.top = 1}, NEWT_ANCHOR_TOP);
    return grid;
}

} // namespace

template <class Rec> void runPanel(Panel<Rec> &p, const settings::sensors::Loaded<Rec> &loaded, int32_t version)
{
    // The components die with the form, the tables with the caller's scope;
    // nothing of this opening outlives it.
    kit::ScopedReset state([&p] {
        CheckStruct = {};
        p.keepentry = {};
        p.ListCheck = nullptr;
        p.loaded = nullptr;
        p.edited = {};
        p.records = nullptr;
        p.SenNum = 0;
    });
    p.loaded = &loaded;
    p.edited = loaded.values;
    p.records = p.edited.records.data();
    p.SenNum = static_cast<DWORD>(p.edited.records.size());
    settings::sensors::prepareRecords(std::span(&p.none, 1));

    newtkit::Form form;
    SensorWindow w = buildSensorWindow(p, version);
    newtGrid grid = layOutSensorWindow(p, w);
    newtFormAddComponents(form, w.sensorLabel, w.list, w.check, nullptr);
    for (int row = w.firstRow; row <= w.lastRow; ++row)
        newtFormAddComponents(form, w.rowLabels[static_cast<size_t>(row - w.firstRow)], p.keepentry[row], nullptr);
    newtFormAddComponents(form, w.ok, w.cancel, nullptr);
    form.openWindow(grid, kit::text(p.look->titleId).c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKey128});

    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(w.cancel))
            return;
        if (ended.pressed(w.ok) && pressOk(p, w.list))
            return;
    }
}

#define SOV_IPMI_INSTANTIATE(Rec)                                                                                      \
    template void applyCheckBox<Rec>(Panel<Rec> &);                                                                    \
    template void moveList<Rec>(Panel<Rec> &, newtComponent);                                                          \
    template void runPanel<Rec>(Panel<Rec> &, const settings::sensors::Loaded<Rec> &, int32_t)

SOV_IPMI_INSTANTIATE(SOVAIPMITEMPTHRESHDATA);
SOV_IPMI_INSTANTIATE(SOVAIPMIVOLTTHRESHDATA);

} // namespace ipmi
