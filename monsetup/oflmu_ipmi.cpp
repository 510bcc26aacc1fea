// Off-line maintenance panel: whether the server starts the off-line
// maintenance utility at its next boot, or reboots into it at once after a
// confirmation. The only place where the console runs a shell command.
#include "monsetup/oflmu_ipmi.h"

#include "agentlib/hostbase.h"
#include "kit/autowin.h"
#include "kit/newtkit.h"
#include "kit/panelkit.h"
#include "monsetup/panels.h"

#include <cstdlib>
#include <newt.h>
#include <sys/wait.h>

// ---- Decisions -------------------------------------------------------------

namespace maintenance = settings::maintenance;

namespace {

constexpr size_t kFuncCallSize = 100; // the message buffer of a failed call

} // namespace

bool OflmuOk(const maintenance::Loaded &loaded, const maintenance::Values &edited, bool rebootNow,
             const OflmuActions &act)
{
    if (!loaded.installed)
        return true;
    if (!rebootNow)
        return maintenance::Store(loaded, edited, act.notify);
    if (!act.confirmReboot())
        return maintenance::Store(loaded, {.nextBoot = true}, act.notify);
    if (!maintenance::RequestRebootNow(act.notify))
        return false;
    // The panel stays open while the system goes down; when the reboot fails
    // the user is told, since the utility now waits for whatever boot comes
    // next.
    if (!act.reboot())
        act.notify(settings::FailedCall("reboot", kFuncCallSize));
    return false;
}

bool OflmuCommandSucceeded(int systemResult)
{
    return systemResult != -1 && WIFEXITED(systemResult) && WEXITSTATUS(systemResult) == 0;
}

std::string OflmuCommandFailure(int systemResult)
{
    if (systemResult == -1)
        return "the shell could not be started";
    if (WIFSIGNALED(systemResult))
        return "ended by signal " + std::to_string(WTERMSIG(systemResult));
    if (WIFEXITED(systemResult) && WEXITSTATUS(systemResult) == 127)
        return "exit status 127 (the command was not found or the shell could not run)";
    if (WIFEXITED(systemResult))
        return "exit status " + std::to_string(WEXITSTATUS(systemResult));
    return "status " + std::to_string(systemResult);
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr char kSource[] = "oflmu_ipmi";

bool ConfirmReboot()
{
    // Fresh buttons every time: the confirmation's form destroys them.
    newtComponent buttons[2] = {newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str()),
                                newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str())};
    const newtComponent ok = buttons[0];
    std::string title = kit::text("OFLMUWARN_REBOOT_ID");
    std::string question = kit::text("OFLMU_REBOOTNOW_ID");
    // Its Cancel button, Ctrl+O and F12 all decline.
    return SelectFromButtons(title.c_str(), question.c_str(), buttons, 2) == ok;
}

// Runs the bare command name "reboot" through the shell, so that whatever
// stands first on PATH under that name is what runs.
bool RunReboot()
{
    // The terminal is the command's while it runs, so nothing it prints is
    // left on the form; the form is drawn anew afterwards.
    newtSuspend();
    int result = std::system("reboot");
    newtResume();
    if (OflmuCommandSucceeded(result))
        return true;
    SovLog(g_debug_flag | SOV_LOG_SYSFAIL, kSource, __LINE__, "System reboot failed: %s.",
           OflmuCommandFailure(result).c_str());
    return false;
}

// The panel's components, and the values newt keeps for its boxes (they
// outlive the form, which writes them while it runs).
struct OflmuComponents {
    newtComponent label = nullptr;
    newtComponent nextBoot = nullptr;
    newtComponent rebootNow = nullptr;
    newtComponent ok = nullptr;
    newtComponent cancel = nullptr;
    char nextBootMark = ' ';
    char rebootMark = ' ';
};

void BuildOflmuComponents(OflmuComponents &c, const maintenance::Loaded &settings)
{
    c.nextBootMark = settings.values.nextBoot ? '*' : ' ';
    c.rebootMark = ' ';
    c.label = newtLabel(-1, -1, kit::text("OFLMU_OFFLINE_ID").c_str());
    c.nextBoot = newtCheckbox(-1, -1, kit::text("OFLMU_CHECK1_ID").c_str(), c.nextBootMark, nullptr, &c.nextBootMark);
    c.rebootNow = newtCheckbox(-1, -1, kit::text("OFLMU_CHECK2_ID").c_str(), c.rebootMark, nullptr, &c.rebootMark);
    if (!settings.installed) {
        newtCheckboxSetFlags(c.nextBoot, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
        newtCheckboxSetFlags(c.rebootNow, NEWT_FLAG_DISABLED, NEWT_FLAGS_SET);
    }
    c.ok = newtButton(-1, -1, kit::text("BUTTON_OK_ID").c_str());
    c.cancel = newtButton(-1, -1, kit::text("BUTTON_CANCEL_ID").c_str());
}

newtGrid LayOutOflmuPanel(const OflmuComponents &c)
{
    using kit::cell;
    const int left = NEWT_ANCHOR_LEFT;
    newtGrid buttons = newtCreateGrid(2, 1);
    cell(buttons, 0, 0, c.ok, {}, NEWT_ANCHOR_TOP);
    cell(buttons, 1, 0, c.cancel, {.left = 3}, NEWT_ANCHOR_TOP);
    newtGrid grid = newtCreateGrid(1, 4);
    cell(grid, 0, 0, c.label, {}, left);
    cell(grid, 0, 1, c.nextBoot, {.top = 1}, left);
    cell(grid, 0, 2, c.rebootNow, {}, left);
    cell(grid, 0, 3, buttons, {.top = 1}, NEWT_ANCHOR_TOP);
    return grid;
}

// The form loop: Cancel closes; OK closes when OflmuOk says so; the hot keys
// and F12 run the form again.
void RunOflmuPanel(newtComponent form, const OflmuComponents &c, const maintenance::Loaded &settings)
{
    const OflmuActions actions {ConfirmReboot, RunReboot, kit::show};
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        if (OflmuOk(settings, {.nextBoot = c.nextBootMark == '*'}, c.rebootMark == '*', actions))
            return;
    }
}

} // namespace

void OFLMUPanel_IPMI()
{
    const auto read = maintenance::Load();
    if (const auto *failed = std::get_if<settings::Message>(&read)) {
        kit::show(*failed);
        return;
    }
    const maintenance::Loaded &loaded = std::get<maintenance::Loaded>(read);

    OflmuComponents c;
    newtkit::Form form;
    BuildOflmuComponents(c, loaded);
    newtGrid grid = LayOutOflmuPanel(c);
    newtFormAddComponents(form, c.label, c.nextBoot, c.rebootNow, c.ok, c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_OFLMU_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKeyCtrlA});
    RunOflmuPanel(form, c, loaded);
}
