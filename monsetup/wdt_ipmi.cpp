// Watchdog timer panel: whether the agent's watchdog is on, its timeout and
// update interval, and the pair of actions taken when it expires.
#include "monsetup/wdt_ipmi.h"

#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"

#include <array>
#include <newt.h>

namespace model = settings::watchdog;

std::string WdtTimeoutText(const model::Loaded &loaded)
{
    return power::ShownSeconds(static_cast<DWORD>(loaded.values.timeout));
}

std::string WdtIntervalText(const model::Loaded &loaded)
{
    return power::ShownSeconds(static_cast<DWORD>(loaded.values.interval));
}

model::Values WdtValues(const WdtForm &form)
{
    return {form.marked, power::EnteredSeconds(form.timeout), power::EnteredSeconds(form.interval), form.rows};
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr int kEntryWidth = 5;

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
Components BuildWdtComponents(const model::Loaded &load)
{
    Components c;
    const bool enabled = load.values.monitor;
    wdtMark = enabled ? '*' : ' ';
    c.box = newtCheckbox(-1, -1, kit::text("WDT_HANG_ID").c_str(), wdtMark, nullptr, &wdtMark);
    dependents[kTimeoutEntry] = kit::numericEntry(WdtTimeoutText(load), kEntryWidth, enabled);
    dependents[kIntervalEntry] = kit::numericEntry(WdtIntervalText(load), kEntryWidth, enabled);
    CheckStruct = {dependents.data(), kTimeoutEntry, kIntervalEntry, &wdtMark};
    newtComponentAddCallback(c.box, CheckButtonFunc, nullptr);
    c.lists = power::MakeActionLists(load.loaded, load.values.rows);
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

// The form loop: OK closes the panel once it stored a change, or when there
// is nothing to store.
void RunWdtPanel(newtComponent form, const Components &c, const model::Loaded &load)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        const model::Values now = WdtValues({wdtMark == '*', kit::entryText(dependents[kTimeoutEntry]),
                                             kit::entryText(dependents[kIntervalEntry]), power::CurrentRows(c.lists)});
        // Store refuses what Check refuses, with the same message, and
        // records the refusal.
        if (model::Store(load, now, [](const settings::Message &m) { kit::show(m); }))
            return;
    }
}

} // namespace

void WDTPanel()
{
    kit::ScopedReset state(ResetPanelState);
    const model::Loaded load = model::Load();

    newtkit::Form form;
    const Components c = BuildWdtComponents(load);
    newtGrid grid = LayOutWdtPanel(c);
    newtFormAddComponents(form, c.box, c.timeoutLabel, dependents[kTimeoutEntry], c.intervalLabel,
                          dependents[kIntervalEntry], c.whenLabel, c.lists.when, c.afterLabel, c.lists.after, c.ok,
                          c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_WDT_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});
    RunWdtPanel(form, c, load);
}
