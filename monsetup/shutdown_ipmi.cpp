// Shutdown panel: whether the agent watches for a hung shutdown, the timeout,
// and the pair of actions taken when it expires.
#include "monsetup/shutdown_ipmi.h"

#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"

#include <array>
#include <newt.h>

namespace model = settings::shutdown;

std::string ShutdownTimeoutText(const model::Loaded &loaded)
{
    return power::ShownSeconds(static_cast<DWORD>(loaded.values.timeout));
}

model::Values ShutdownValues(const ShutdownForm &form)
{
    return {form.marked, power::EnteredSeconds(form.timeout), form.rows};
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr int kTimeoutWidth = 7;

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
Components BuildShutdownComponents(const model::Loaded &load)
{
    Components c;
    const bool enabled = load.values.monitor;
    shutdownMark = enabled ? '*' : ' ';
    c.box = newtCheckbox(-1, -1, kit::text("SHUTDOWN_HANG_ID").c_str(), shutdownMark, nullptr, &shutdownMark);
    c.timeout = kit::numericEntry(ShutdownTimeoutText(load), kTimeoutWidth, enabled);
    dependents[0] = c.timeout;
    CheckStruct = {dependents.data(), 0, 0, &shutdownMark};
    newtComponentAddCallback(c.box, CheckButtonFunc, nullptr);
    c.lists = power::MakeActionLists(load.loaded, load.values.rows);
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
void RunShutdownPanel(newtComponent form, const Components &c, const model::Loaded &load)
{
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.hotKey() || ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        const model::Values now =
            ShutdownValues({shutdownMark == '*', kit::entryText(c.timeout), power::CurrentRows(c.lists)});
        // Store refuses what Check refuses, with the same message, and
        // records the refusal.
        if (model::Store(load, now, [](const settings::Message &m) { kit::show(m); }))
            return;
    }
}

} // namespace

void ShutdownPanel()
{
    kit::ScopedReset state(ResetPanelState);
    const model::Loaded load = model::Load();

    newtkit::Form form;
    const Components c = BuildShutdownComponents(load);
    newtGrid grid = LayOutShutdownPanel(c);
    newtFormAddComponents(form, c.box, c.timeoutLabel, c.timeout, c.whenLabel, c.lists.when, c.afterLabel,
                          c.lists.after, c.ok, c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_SHUTDOWN_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO});
    RunShutdownPanel(form, c, load);
}
