#include "ipmi_common.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "readstrfile.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

int isnoterror(LONG value, LONG max, LONG min) { return min <= value && value <= max ? 1 : 0; }

int comparisionok(LONG a, LONG b) { return a > b ? 1 : 0; }

namespace ipmi {

namespace {

constexpr int kEntryWidth = 8;
constexpr int kHotKey128 = 128;
constexpr int kFirstThresholdEntry = 2; // keepentry index of the upper fatal entry

std::string catalogueText(const char *id) { return CPGetText(id, ReadString, SOV_RcFileBuf); }

void *rowKey(DWORD index) { return reinterpret_cast<void *>(static_cast<uintptr_t>(index)); }

DWORD keyIndex(void *key) { return static_cast<DWORD>(reinterpret_cast<uintptr_t>(key)); }

void setDisabled(newtComponent entry, bool disabled)
{
    newtEntrySetFlags(entry, NEWT_FLAG_DISABLED, disabled ? NEWT_FLAGS_SET : NEWT_FLAGS_RESET);
}

template <class Rec> newtComponent thresholdEntry(const Panel<Rec> &p, size_t k)
{
    return p.keepentry[kFirstThresholdEntry + k];
}

template <class Rec> EntryTexts readEntries(const Panel<Rec> &p)
{
    EntryTexts texts;
    for (size_t k = 0; k < texts.size(); ++k)
        texts[k] = newtEntryGetValue(thresholdEntry(p, k));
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
            newtEntrySet(entry, shownValue(t[k]).c_str(), 1);
        } else {
            newtEntrySet(entry, "0", 1);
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
        for (const std::string &t : texts)
            if (t.empty()) {
                showMessage(look.titleId, "INPUT_NULL_ID");
                return false;
            }
    }
    storeMonitorFlag(shown, *p.enable);
    if (shown.MonitorFlag == 1 && settable(shown))
        takeOverEntries(shown, texts);

    if (auto fault = validateSensors(std::span<Rec>(p.records, p.SenNum), p.loaded)) {
        showMessage(look.tabNameId, fault->check == Check::Range ? "EXCESS_LIMITATION_ID" : "COMPARISION_ID");
        return false;
    }
    if (look.writeSucceeded(p.write(p.records, p.SenNum)))
        return true;
    showMessage(look.tabNameId, "IPMISENSOR_SET_ID");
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
        if (rule == Refill::FromFirstEmpty)
            refilling = refilling || texts[k].empty();
        else
            refilling = texts[k].empty();
        if (refilling)
            texts[k] = shownValue(stored[k]);
    }
}

template <class Rec> void takeOverEntries(Rec &r, const EntryTexts &texts)
{
    for (size_t k = 0; k < texts.size(); ++k) {
        LONG &field = r.*kThresholdFields<Rec>[k];
        if (present(field))
            field = entryNumber(texts[k].c_str());
    }
}

template <class Rec> void storeMonitorFlag(Rec &r, char mark)
{
    if (r.MonitorFlag != SOV_IPMI_NOT_PRESENT)
        r.MonitorFlag = mark == '*' ? 1 : 0;
}

LONG entryNumber(const char *text)
{
    long long v = std::strtoll(text, nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<LONG>(v);
}

std::string shownValue(LONG value)
{
    char text[24];
    std::snprintf(text, sizeof text, "%ld", static_cast<long>(value));
    return text;
}

DWORD rowIndex(newtComponent list) { return keyIndex(newtListboxGetCurrent(list)); }

void showMessage(const char *titleId, const char *messageId)
{
    // The message first: the title's lookup overwrites the shared buffer.
    std::string message = catalogueText(messageId);
    std::string title = catalogueText(titleId);
    msgWindow(title.c_str(), " ok ", message.c_str());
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
    newtkit::gotoComponent(list);
    newtRefresh();
}

template <class NameRec, class Rec>
int loadTables(const LoadSteps<NameRec, Rec> &steps, NameRec *names, Rec *records, DWORD *SenNum)
{
    if (steps.location(SenNum, names) == 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, __LINE__, "%s", steps.locationFailed);
        return 0;
    }
    if (*SenNum > steps.handled) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, __LINE__, "%lu %s sensors reported; the first %lu are handled.",
               static_cast<unsigned long>(*SenNum), steps.kind, static_cast<unsigned long>(steps.handled));
        *SenNum = steps.handled;
    }
    if (!steps.thresholdsSucceeded(steps.thresholds(names, records, *SenNum))) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, steps.module, __LINE__, "%s", steps.thresholdsFailed);
        return 0;
    }
    return 1;
}

template <class Rec>
void runPanel(Panel<Rec> &p, Rec *records, DWORD count, std::function<Thresholds(DWORD)> loaded,
              const std::vector<std::string> &names, int32_t version)
{
    const PanelLook &look = *p.look;
    p.records = records;
    p.SenNum = count;
    p.loaded = std::move(loaded);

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

    newtkit::Form form;
    newtComponent sensorLabel = newtLabel(-1, -1, catalogueText(look.sensorId).c_str());
    newtComponent list = newtListbox(-1, -1, 1, NEWT_FLAG_SCROLL);
    newtListboxSetWidth(list, look.listWidth);
    for (DWORD i = 0; i < p.SenNum; ++i)
        if (p.records[i].MonitorFlag != SOV_IPMI_NOT_PRESENT)
            newtListboxAppendEntry(list, names[i].c_str(), rowKey(i));
    if (!p.listed)
        newtListboxAppendEntry(list, "none", rowKey(0));
    newtListboxSetCurrent(list, 0);

    char mark = flag != 0 && flag != SOV_IPMI_NOT_PRESENT ? '*' : ' ';
    newtComponent check = newtCheckbox(-1, -1, catalogueText(look.enableId).c_str(), mark, nullptr, p.enable);
    if (flag == SOV_IPMI_NOT_PRESENT)
        newtCheckboxSetFlags(check, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    p.ListCheck = check;

    // Rows 1 and 6 (the non-recoverable thresholds) exist for a 3.8 agent
    // only and always show a disabled "0".
    const int firstRow = version == 1 ? 1 : 2;
    const int lastRow = version == 1 ? 6 : 5;
    const char *rowIds[7] = {nullptr,
                             "VOL_HNORECO_ID",
                             look.thresholdIds[0],
                             look.thresholdIds[1],
                             look.thresholdIds[2],
                             look.thresholdIds[3],
                             "VOL_LNORECO_ID"};
    p.keepentry = {};
    newtGrid rows = newtCreateGrid(2, lastRow - firstRow + 1);
    std::vector<newtComponent> rowLabels;
    for (int row = firstRow; row <= lastRow; ++row) {
        newtComponent label = newtLabel(-1, -1, catalogueText(rowIds[row]).c_str());
        newtComponent entry = newtEntry(-1, -1, "0", kEntryWidth, nullptr, 0);
        newtEntrySetFilter(entry, EntryNumricFilter, nullptr);
        p.keepentry[row] = entry;
        rowLabels.push_back(label);
        int y = row - firstRow;
        newtGridSetField(rows, 0, y, NEWT_GRID_COMPONENT, label, look.cellPad, 1, 0, 0, NEWT_ANCHOR_LEFT, 0);
        newtGridSetField(rows, 1, y, NEWT_GRID_COMPONENT, entry, look.cellPad, 1, 0, 0, NEWT_ANCHOR_LEFT, 0);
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
    newtComponentAddCallback(check, p.checkBoxFunc, p.keepentry.data());
    newtComponentAddCallback(list, p.listFunc, p.keepentry.data());

    newtComponent ok = newtButton(-1, -1, catalogueText("BUTTON_OK_ID").c_str());
    newtComponent cancel = newtButton(-1, -1, catalogueText("BUTTON_CANCEL_ID").c_str());

    newtGrid sensorRow = newtCreateGrid(2, 1);
    newtGridSetField(sensorRow, 0, 0, NEWT_GRID_COMPONENT, sensorLabel, 0, 0, 0, 0, NEWT_ANCHOR_LEFT, 0);
    newtGridSetField(sensorRow, 1, 0, NEWT_GRID_COMPONENT, list, 2, 0, 2, 0, NEWT_ANCHOR_LEFT, 0);
    newtGrid buttons = newtCreateGrid(2, 1);
    newtGridSetField(buttons, 0, 0, NEWT_GRID_COMPONENT, ok, 3, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(buttons, 1, 0, NEWT_GRID_COMPONENT, cancel, 3, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGrid grid = newtCreateGrid(1, 4);
    newtGridSetField(grid, 0, 0, NEWT_GRID_SUBGRID, sensorRow, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 1, NEWT_GRID_COMPONENT, check, 0, 1, 0, 0, NEWT_ANCHOR_LEFT, 0);
    newtGridSetField(grid, 0, 2, NEWT_GRID_SUBGRID, rows, 0, 0, 0, 0, NEWT_ANCHOR_TOP, 0);
    newtGridSetField(grid, 0, 3, NEWT_GRID_SUBGRID, buttons, 0, 1, 0, 0, NEWT_ANCHOR_TOP, 0);

    newtFormAddComponents(form, sensorLabel, list, check, nullptr);
    for (int row = firstRow; row <= lastRow; ++row)
        newtFormAddComponents(form, rowLabels[static_cast<size_t>(row - firstRow)], p.keepentry[row], nullptr);
    newtFormAddComponents(form, ok, cancel, nullptr);
    form.openWindow(grid, catalogueText(look.titleId).c_str());
    newtFormAddHotKey(form, newtkit::kCtrlO);
    newtFormAddHotKey(form, kHotKey128);

    for (;;) {
        newtComponent ended = newtRunForm(form);
        if (ended == nullptr || ended == cancel)
            break;
        if (ended == ok && pressOk(p, list))
            break;
    }
    // The components die with the form, the tables with the caller's scope.
    CheckStruct = {};
    p.keepentry = {};
    p.ListCheck = nullptr;
    p.records = nullptr;
    p.SenNum = 0;
    p.loaded = nullptr;
}

#define SOV_IPMI_INSTANTIATE(Rec)                                                                              \
    template Check checkSensor<Rec>(const Rec &);                                                              \
    template std::optional<Fault> validateSensors<Rec>(std::span<Rec>, const std::function<Thresholds(DWORD)> &); \
    template void refillEntries<Rec>(Refill, EntryTexts &, const Rec &);                                       \
    template void takeOverEntries<Rec>(Rec &, const EntryTexts &);                                             \
    template void storeMonitorFlag<Rec>(Rec &, char);                                                          \
    template void applyCheckBox<Rec>(Panel<Rec> &);                                                            \
    template void moveList<Rec>(Panel<Rec> &, newtComponent);                                                          \
    template void runPanel<Rec>(Panel<Rec> &, Rec *, DWORD, std::function<Thresholds(DWORD)>,                 \
                                const std::vector<std::string> &, int32_t)

SOV_IPMI_INSTANTIATE(SOVAIPMITEMPTHRESHDATA);
SOV_IPMI_INSTANTIATE(SOVAIPMIVOLTTHRESHDATA);
template int loadTables(const LoadSteps<TEMPSENSORTABLE, SOVAIPMITEMPTHRESHDATA> &, TEMPSENSORTABLE *,
                        SOVAIPMITEMPTHRESHDATA *, DWORD *);
template int loadTables(const LoadSteps<VOLTSENSORTABLE, SOVAIPMIVOLTTHRESHDATA> &, VOLTSENSORTABLE *,
                        SOVAIPMIVOLTTHRESHDATA *, DWORD *);

} // namespace ipmi
