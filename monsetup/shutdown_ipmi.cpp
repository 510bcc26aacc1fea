// Shutdown panel: whether the agent watches for a hung shutdown, the timeout,
// and the pair of actions taken when it expires.
#include "shutdown_ipmi.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "panelkit.h"
#include "panels.h"

#include <array>
#include <newt.h>

// ---- Decisions -------------------------------------------------------------

ShutdownLoad LoadShutdown(int (*get)(SHUTDOWNDATA *))
{
    ShutdownLoad load;
    load.loaded = get(&load.record) != 0;
    if (!load.loaded) {
        SovLog(g_debug_flag, "shutdown_ipmi", __LINE__, "Can't get shutdown's settings!");
        load.record.Enable = 0;
    }
    return load;
}

std::string ShutdownTimeoutText(const ShutdownLoad &load)
{
    return load.loaded ? power::ShownSeconds(load.record.Timeout) : power::kNotLoadedEntry;
}

power::OkAnswer ShutdownOk(const ShutdownLoad &load, const ShutdownForm &form, const ShutdownCalls &calls)
{
    SHUTDOWNDATA record = load.record;
    if (form.marked) {
        record.Enable = 1;
        // An entry that holds no number is refused like an empty one, which
        // reads as 0.
        const int32_t timeout = kit::parseNumber(form.timeout).value_or(0);
        if (timeout < kShutdownTimeoutMin || timeout > kShutdownTimeoutMax)
            return power::OkAnswer::TimeoutRange;
        record.Timeout = static_cast<DWORD>(timeout);
        calls.setAction(form.rows.when, form.rows.after, &record.Action);
    } else {
        if (!load.loaded)
            return power::OkAnswer::Close;
        // Off: the timeout and action stay as loaded, whatever the entry and
        // the lists show now.
        record.Enable = 0;
    }
    return calls.store(&record) == 0 ? power::OkAnswer::Close : power::OkAnswer::WriteFailed;
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr int kTimeoutWidth = 7;
constexpr size_t kRangeSize = 80; // the range message, formatted at opening
// Not from the catalogue: the text is the same in every language.
constexpr const char *kWriteFailed = "Can't set shutdown's settings !";

// Panel state, valid while the panel is open (one panel runs at a time).
char shutdownMark = ' ';                    // the check box's value
std::array<newtComponent, 1> dependents {}; // what the check box enables: the timeout entry

void ResetPanelState()
{
    shutdownMark = ' ';
    dependents = {};
    CheckStruct = {};
}

struct Components {
    newtComponent box = nullptr;
    newtComponent timeoutLabel = nullptr;
    newtComponent timeout = nullptr;
    newtComponent whenLabel = nullptr;
    newtComponent afterLabel = nullptr;
    power::ActionLists lists;
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
};

// Creates every component. The box starts marked, and the entry enabled, when
// the setting is on; after a failed load the box is disabled and each list
// holds its first row.
Components BuildShutdownComponents(const ShutdownLoad &load, power::ActionRows rows)
{
    Components c;
    const bool enabled = load.record.Enable != 0;
    shutdownMark = enabled ? '*' : ' ';
    c.box = newtCheckbox(-1, -1, kit::text("SHUTDOWN_HANG_ID").c_str(), shutdownMark, nullptr, &shutdownMark);
    c.timeout = kit::numericEntry(ShutdownTimeoutText(load), kTimeoutWidth, enabled);
    dependents[0] = c.timeout;
    CheckStruct = {dependents.data(), 0, 0, &shutdownMark};
    newtComponentAddCallback(c.box, CheckButtonFunc, nullptr);
    c.lists = power::MakeActionLists(load.loaded, rows);
    if (!load.loaded)
        newtCheckboxSetFlags(c.box, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    c.timeoutLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_TIMEOUT_ID").c_str());
    c.whenLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_WHEN_ID").c_str());
    c.afterLabel = newtLabel(-1, -1, kit::text("SHUTDOWN_AFTER_ID").c_str());
    c.ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c.cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
    return c;
}

newtGrid LayOutShutdownPanel(const Components &c)
{
    const power::SettingRow settings[] = {
        {c.timeoutLabel, c.timeout}, {c.whenLabel, c.lists.when}, {c.afterLabel, c.lists.after}};
    return power::LayOutWindow(c.box, settings, c.ok, c.cancel);
}

// The form loop: OK closes the panel once it stored the setting, or when
// there is nothing to store.
void RunShutdownPanel(newtComponent form, const Components &c, const ShutdownLoad &load, const std::string &range)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        const ShutdownForm now {shutdownMark == '*', kit::entryText(c.timeout), power::CurrentRows(c.lists)};
        switch (ShutdownOk(load, now)) {
        case power::OkAnswer::Close:
            return;
        case power::OkAnswer::TimeoutRange:
            power::ShowMessage("TITTLE_SHUTDOWN_ID", range);
            break;
        case power::OkAnswer::WriteFailed:
            power::ShowMessage("TITTLE_SHUTDOWN_ID", kWriteFailed);
            break;
        case power::OkAnswer::IntervalRange: // the panel has no interval
            break;
        }
    }
}

} // namespace

void ShutdownPanel()
{
    kit::ScopedReset state(ResetPanelState);
    const ShutdownLoad load = LoadShutdown();
    std::string range;
    power::ActionRows rows;
    if (load.loaded) {
        range = power::RangeText(kit::text("SDERR_RANGE_ID"), kShutdownTimeoutMin, kShutdownTimeoutMax, kRangeSize);
        rows = power::RowsOfAction(load.record.Action);
    }

    newtkit::Form form;
    const Components c = BuildShutdownComponents(load, rows);
    newtGrid grid = LayOutShutdownPanel(c);
    newtFormAddComponents(form, c.box, c.timeoutLabel, c.timeout, c.whenLabel, c.lists.when, c.afterLabel,
                          c.lists.after, c.ok, c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_SHUTDOWN_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});
    RunShutdownPanel(form, c, load, range);
}
