#include "ipmi_common.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panelkit.h"
#include "readstrfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int isnoterror(LONG value, LONG max, LONG min) { return min <= value && value <= max ? 1 : 0; }

int comparisionok(LONG a, LONG b) { return a > b ? 1 : 0; }

namespace ipmi {

template <class Rec> bool typesNotPresentMark(const Rec &r, const EntryTexts &texts)
{
    Thresholds t = thresholdsOf(r);
    for (size_t k = 0; k < t.size(); ++k)
        if (present(t[k]) && kit::parseNumber(texts[k]) == kNotPresent)
            return true;
    return false;
}

namespace {

constexpr int kEntryWidth = 8;
constexpr int kFirstThresholdEntry = 2; // keepentry index of the upper fatal entry

using kit::setDisabled;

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
    Rec &shown = p.records[rowIndex(list)];
    EntryTexts texts = readEntries(p);
    if (*p.enable == '*' && settable(shown)) {
        // An entry that holds no number is answered as an empty one.
        for (const std::string &t : texts)
            if (!kit::parseNumber(t)) {
                kit::message(look.titleId, "INPUT_NULL_ID");
                return false;
            }
        // The not-present mark is never a typed value: typed into a present
        // threshold it is out of range.
        if (typesNotPresentMark(shown, texts)) {
            kit::message(look.tabNameId, "EXCESS_LIMITATION_ID");
            return false;
        }
    }
    storeMonitorFlag(shown, *p.enable);
    if (shown.MonitorFlag == 1 && settable(shown))
        takeOverEntries(shown, texts);

    if (auto fault = validateSensors(std::span<Rec>(p.records, p.SenNum), p.loaded)) {
        kit::message(look.tabNameId, fault->check == Check::Range ? "EXCESS_LIMITATION_ID" : "COMPARISION_ID");
        return false;
    }
    if (look.writeSucceeded(p.write(p.records, p.SenNum)))
        return true;
    kit::message(look.tabNameId, "IPMISENSOR_SET_ID");
    return false;
}

} // namespace

template <class Rec> Check checkSensor(const Rec &r)
{
    Thresholds t = thresholdsOf(r);
    bool inRange = true;
    for (size_t k = 0; k < t.size(); ++k) {
        bool upper = k < 2;
        if (present(t[k]) && !isnoterror(t[k], upper ? r.UpperMax : r.LowerMax, upper ? r.UpperMin : r.LowerMin))
            inRange = false;
    }
    if (!inRange)
        return Check::Range;
    std::optional<LONG> above;
    for (LONG v : t) {
        if (!present(v))
            continue;
        if (above && !comparisionok(*above, v))
            return Check::Order;
        above = v;
    }
    return Check::Passed;
}

template <class Rec>
std::optional<Fault> validateSensors(std::span<Rec> records, const std::function<Thresholds(DWORD)> &loaded)
{
    for (DWORD i = 0; i < records.size(); ++i) {
        Rec &r = records[i];
        if (r.MonitorFlag == 0 || r.MonitorFlag == SOV_IPMI_NOT_PRESENT || !settable(r))
            continue;
        Check c = checkSensor(r);
        if (c != Check::Passed)
            return Fault {c, i};
        r.ChangeFlag = thresholdsOf(r) == loaded(i) ? 0 : 1;
    }
    return std::nullopt;
}

template <class Rec> void refillEntries(Refill rule, EntryTexts &texts, const Rec &r)
{
    Thresholds stored = thresholdsOf(r);
    bool refilling = false;
    for (size_t k = 0; k < texts.size(); ++k) {
        // Empty, no number, or the not-present mark: nothing to take.
        auto typed = kit::parseNumber(texts[k]);
        const bool noValue = !typed || *typed == kNotPresent;
        if (rule == Refill::FromFirstEmpty)
            refilling = refilling || noValue;
        else
            refilling = noValue;
        if (refilling)
            texts[k] = shownValue(stored[k]);
    }
}

template <class Rec> void takeOverEntries(Rec &r, const EntryTexts &texts)
{
    for (size_t k = 0; k < texts.size(); ++k) {
        LONG &field = r.*kThresholdFields<Rec>[k];
        auto typed = kit::parseNumber(texts[k]);
        if (present(field) && typed && *typed != kNotPresent)
            field = *typed;
    }
}

template <class Rec> void storeMonitorFlag(Rec &r, char mark)
{
    if (r.MonitorFlag != SOV_IPMI_NOT_PRESENT)
        r.MonitorFlag = mark == '*' ? 1 : 0;
}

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

void showMessage(const Host &host, const char *titleId, const char *messageId)
{
    // The message first: the title's lookup overwrites the shared buffer.
    std::string message = kit::text(messageId);
    std::string title = kit::text(titleId);
    show(host, title.c_str(), kit::kOkLabel, message.c_str());
}

template <class Rec> void applyCheckBox(Panel<Rec> &p)
{
    CheckButtonFunc(p.ListCheck, nullptr);
    const Rec &r = p.records[p.current];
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
    Rec &leaving = p.records[p.current];
    if (*p.enable == '*' && settable(leaving)) {
        EntryTexts texts = readEntries(p);
        refillEntries(p.look->refill, texts, leaving);
        takeOverEntries(leaving, texts);
    }
    storeMonitorFlag(leaving, *p.enable);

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

template <class NameRec, class Rec>
int loadTables(const LoadSteps<NameRec, Rec> &steps, NameRec *names, Rec *records, DWORD *SenNum)
{
    if (steps.location(SenNum, names) == 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line, "%s", steps.locationFailed);
        return 0;
    }
    if (*SenNum > steps.handled) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line,
               "%lu %s sensors reported; the first %lu are handled.", static_cast<unsigned long>(*SenNum), steps.kind,
               static_cast<unsigned long>(steps.handled));
        *SenNum = steps.handled;
    }
    if (!steps.thresholdsSucceeded(steps.thresholds(names, records, *SenNum))) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, steps.line, "%s", steps.thresholdsFailed);
        return 0;
    }
    return 1;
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
template <class Rec>
SensorWindow buildSensorWindow(Panel<Rec> &p, const std::vector<std::string> &names, int32_t version)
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
    const Rec &first = p.records[p.current];
    DWORD flag = p.listed ? first.MonitorFlag : SOV_IPMI_NOT_PRESENT;
    *p.monitorFlagAtOpening = flag;

    w.sensorLabel = newtLabel(-1, -1, kit::text(look.sensorId).c_str());
    w.list = newtListbox(-1, -1, 1, NEWT_FLAG_SCROLL);
    newtListboxSetWidth(w.list, look.listWidth);
    for (DWORD i = 0; i < p.SenNum; ++i)
        if (p.records[i].MonitorFlag != SOV_IPMI_NOT_PRESENT)
            newtListboxAppendEntry(w.list, names[i].c_str(), kit::rowKey(i));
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

template <class Rec> void runPanel(Panel<Rec> &p, Rec *records, DWORD count, std::function<Thresholds(DWORD)> loaded,
                                   const std::vector<std::string> &names, int32_t version)
{
    // The components die with the form, the tables with the caller's scope;
    // nothing of this opening outlives it.
    kit::ScopedReset state([&p] {
        CheckStruct = {};
        p.keepentry = {};
        p.ListCheck = nullptr;
        p.records = nullptr;
        p.SenNum = 0;
        p.loaded = nullptr;
    });
    p.records = records;
    p.SenNum = count;
    p.loaded = std::move(loaded);

    newtkit::Form form;
    SensorWindow w = buildSensorWindow(p, names, version);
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
    template Check checkSensor<Rec>(const Rec &);                                                                      \
    template std::optional<Fault> validateSensors<Rec>(std::span<Rec>, const std::function<Thresholds(DWORD)> &);      \
    template void refillEntries<Rec>(Refill, EntryTexts &, const Rec &);                                               \
    template void takeOverEntries<Rec>(Rec &, const EntryTexts &);                                                     \
    template void storeMonitorFlag<Rec>(Rec &, char);                                                                  \
    template bool typesNotPresentMark<Rec>(const Rec &, const EntryTexts &);                                           \
    template void applyCheckBox<Rec>(Panel<Rec> &);                                                                    \
    template void moveList<Rec>(Panel<Rec> &, newtComponent);                                                          \
    template void runPanel<Rec>(Panel<Rec> &, Rec *, DWORD, std::function<Thresholds(DWORD)>,                          \
                                const std::vector<std::string> &, int32_t)

SOV_IPMI_INSTANTIATE(SOVAIPMITEMPTHRESHDATA);
SOV_IPMI_INSTANTIATE(SOVAIPMIVOLTTHRESHDATA);
template int loadTables(const LoadSteps<TEMPSENSORTABLE, SOVAIPMITEMPTHRESHDATA> &, TEMPSENSORTABLE *,
                        SOVAIPMITEMPTHRESHDATA *, DWORD *);
template int loadTables(const LoadSteps<VOLTSENSORTABLE, SOVAIPMIVOLTTHRESHDATA> &, VOLTSENSORTABLE *,
                        SOVAIPMIVOLTTHRESHDATA *, DWORD *);

} // namespace ipmi
