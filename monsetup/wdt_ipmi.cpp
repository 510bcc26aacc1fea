// Watchdog timer panel: whether the agent's watchdog is on, its timeout and
// update interval, and the pair of actions taken when it expires.
#include "wdt_ipmi.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"

#include <array>
#include <newt.h>

// ---- Decisions -------------------------------------------------------------

WdtLoad LoadWdt(int (*get)(WDTDATA *))
{
    WdtLoad load;
    load.loaded = get(&load.record) != 0;
    if (!load.loaded)
        SovLog(g_debug_flag, "wdt_ipmi", __LINE__, "Can't get WDT's settings!");
    load.saved = load.record;
    if (!load.loaded)
        load.record.Enable = 0;
    return load;
}

std::string WdtTimeoutText(const WdtLoad &load)
{
    return load.loaded ? power::ShownSeconds(load.record.Timeout) : power::kNotLoadedEntry;
}

std::string WdtIntervalText(const WdtLoad &load)
{
    return load.loaded ? power::ShownSeconds(load.record.Interval) : power::kNotLoadedEntry;
}

int CmpWDTChanged(WDTDATA saved, WDTDATA current)
{
    const bool same = saved.Enable == current.Enable && saved.Interval == current.Interval &&
                      saved.Timeout == current.Timeout && saved.Action == current.Action;
    return same ? 0 : 1;
}

power::OkAnswer WdtOk(const WdtLoad &load, const WdtForm &form, const WdtCalls &calls)
{
    WDTDATA record = load.record;
    if (form.marked) {
        record.Enable = 1;
        // An entry that holds no number is refused like an empty one, which
        // reads as 0. The timeout is judged first, so only its message shows
        // when both are wrong.
        const int32_t timeout = kit::parseNumber(form.timeout).value_or(0);
        const int32_t interval = kit::parseNumber(form.interval).value_or(0);
        if (timeout < kWdtTimeoutMin || timeout > kWdtTimeoutMax)
            return power::OkAnswer::TimeoutRange;
        if (interval < kWdtIntervalMin || interval > kWdtIntervalMax)
            return power::OkAnswer::IntervalRange;
        record.Timeout = static_cast<DWORD>(timeout);
        record.Interval = static_cast<DWORD>(interval);
    } else {
        // Off: the entries are not read; timeout and interval stay as loaded.
        record.Enable = 0;
    }
    if (!load.loaded)
        return power::OkAnswer::Close;
    // Marked or not, the action follows the lists.
    calls.setAction(form.rows.when, form.rows.after, &record.Action);
    if (CmpWDTChanged(load.saved, record) == 0)
        return power::OkAnswer::Close;
    return calls.store(&record) == 0 ? power::OkAnswer::Close : power::OkAnswer::WriteFailed;
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr int kEntryWidth = 5;
constexpr size_t kRangeSize = 160; // each range message, formatted at opening
// Not from the catalogue: the text is the same in every language.
constexpr const char *kWriteFailed = "Can't set WDT's settings !";

// What the check box enables: the timeout entry, then the interval entry.
enum Dependent { kTimeoutEntry = 0, kIntervalEntry = 1, kDependentCount = 2 };

// Panel state, valid while the panel is open (one panel runs at a time).
char wdtMark = ' ';                                       // the check box's value
std::array<newtComponent, kDependentCount> dependents {}; // CheckStruct's components

void ResetPanelState()
{
    wdtMark = ' ';
    dependents = {};
    CheckStruct = {};
}

struct Components {
    newtComponent box = nullptr;
    newtComponent timeoutLabel = nullptr;
    newtComponent intervalLabel = nullptr;
    newtComponent whenLabel = nullptr;
    newtComponent afterLabel = nullptr;
    power::ActionLists lists;
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
};

// Creates every component (the entries into dependents). The box starts
// marked, and the entries enabled, when the watchdog is on; after a failed
// load the box is disabled and each list holds its first row.
Components BuildWdtComponents(const WdtLoad &load, power::ActionRows rows)
{
    Components c;
    const bool enabled = load.record.Enable != 0;
    wdtMark = enabled ? '*' : ' ';
    c.box = newtCheckbox(-1, -1, kit::text("WDT_HANG_ID").c_str(), wdtMark, nullptr, &wdtMark);
    dependents[kTimeoutEntry] = kit::numericEntry(WdtTimeoutText(load), kEntryWidth, enabled);
    dependents[kIntervalEntry] = kit::numericEntry(WdtIntervalText(load), kEntryWidth, enabled);
    CheckStruct = {dependents.data(), kTimeoutEntry, kIntervalEntry, &wdtMark};
    newtComponentAddCallback(c.box, CheckButtonFunc, nullptr);
    c.lists = power::MakeActionLists(load.loaded, rows);
    if (!load.loaded)
        newtCheckboxSetFlags(c.box, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    c.timeoutLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_TIMEOUT_ID").c_str());
    c.intervalLabel = newtLabel(-1, -1, kit::text("WDT_INTERVAL_ID").c_str());
    c.whenLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_WHEN_ID").c_str());
    c.afterLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_AFTER_ID").c_str());
    c.ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c.cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    return c;
}

newtGrid LayOutWdtPanel(const Components &c)
{
    const power::SettingRow settings[] = {{c.timeoutLabel, dependents[kTimeoutEntry]},
                                          {c.intervalLabel, dependents[kIntervalEntry]},
                                          {c.whenLabel, c.lists.when},
                                          {c.afterLabel, c.lists.after}};
    return power::LayOutWindow(c.box, settings, c.ok, c.cancel);
}

struct RangeTexts {
    std::string timeout;
    std::string interval;
};

// The form loop: OK closes the panel once it stored a change, or when there
// is nothing to store.
void RunWdtPanel(newtComponent form, const Components &c, const WdtLoad &load, const RangeTexts &ranges)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        const WdtForm now {wdtMark == '*', kit::entryText(dependents[kTimeoutEntry]),
                           kit::entryText(dependents[kIntervalEntry]), power::CurrentRows(c.lists)};
        switch (WdtOk(load, now)) {
        case power::OkAnswer::Close:
            return;
        case power::OkAnswer::TimeoutRange:
            power::ShowMessage("TITTLE_WDT_ID", ranges.timeout);
            break;
        case power::OkAnswer::IntervalRange:
            power::ShowMessage("TITTLE_WDT_ID", ranges.interval);
            break;
        case power::OkAnswer::WriteFailed:
            power::ShowMessage("TITTLE_WDT_ID", kWriteFailed);
            break;
        }
    }
}

} // namespace

void WDTPanel()
{
    kit::ScopedReset state(ResetPanelState);
    const RangeTexts ranges {
        power::RangeText(kit::text("WDTERR_TRANGE_ID"), kWdtTimeoutMin, kWdtTimeoutMax, kRangeSize),
        power::RangeText(kit::text("WDTERR_IRANGE_ID"), kWdtIntervalMin, kWdtIntervalMax, kRangeSize)};
    const WdtLoad load = LoadWdt();
    power::ActionRows rows;
    if (load.loaded)
        rows = power::RowsOfAction(load.record.Action);

    newtkit::Form form;
    const Components c = BuildWdtComponents(load, rows);
    newtGrid grid = LayOutWdtPanel(c);
    newtFormAddComponents(form, c.box, c.timeoutLabel, dependents[kTimeoutEntry], c.intervalLabel,
                          dependents[kIntervalEntry], c.whenLabel, c.lists.when, c.afterLabel, c.lists.after, c.ok,
                          c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_WDT_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});
    RunWdtPanel(form, c, load, ranges);
}
