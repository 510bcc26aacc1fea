// Off-line maintenance panel: whether the server starts the off-line
// maintenance utility at its next boot, or reboots into it at once after a
// confirmation. The only place where the console runs a shell command.
#include "oflmu_ipmi.h"

#include "autowin.h"
#include "hostbase.h"
#include "newtkit.h"
#include "oflmu.h"
#include "panelkit.h"
#include "panels.h"

#include <cstdlib>
#include <newt.h>
#include <sys/wait.h>

// ---- Decisions -------------------------------------------------------------

bool OflmuNextBootTicked(int32_t bootMode) { return bootMode == OFLMU_BOOT_UTILITY; }

bool OflmuOk(const OflmuOkInput &in, const OflmuActions &act)
{
    if (in.installStatus == OFLMU_NOT_INSTALLED)
        return true;
    int32_t result = 0;
    if (in.rebootNow) {
        if (act.confirmReboot()) {
            if (act.setMode(OFLMU_MODE_REBOOT_NOW_FIRST, 1) != 0) {
                act.notify(OflmuNotice::SetFailed);
                return false;
            }
            // The panel stays open while the system goes down; when the
            // reboot fails the user is told, since the utility now waits for
            // whatever boot comes next.
            if (!act.reboot())
                act.notify(OflmuNotice::RebootFailed);
            return false;
        }
        result = act.setMode(OFLMU_MODE_NEXT_BOOT_FIRST, 1);
    } else if (in.nextBoot) {
        result = act.setMode(OFLMU_MODE_NEXT_BOOT_FIRST, 1);
    } else {
        result = act.setMode(OFLMU_MODE_OFF_FIRST, 0);
    }
    if (result != 0) {
        act.notify(OflmuNotice::SetFailed);
        return false;
    }
    return true;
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

std::string OflmuCallError(std::string_view format, std::string_view call)
{
    constexpr size_t kBufferBytes = 100;
    std::string out;
    bool named = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char next = format[i + 1];
            if (next == '%') {
                out += '%';
                ++i;
                continue;
            }
            if (next == 's' && !named) {
                out += call;
                named = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    if (out.size() > kBufferBytes - 1) {
        size_t cut = kBufferBytes - 1;
        // Never leave half a UTF-8 character at the end.
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
            --cut;
        out.resize(cut);
    }
    return out;
}

// ---- Screen ----------------------------------------------------------------

namespace {

constexpr char kSource[] = "oflmu_ipmi";

// The failed call's name in the "FUNC_CALL_ERR" box titled "Error".
void ShowCallError(const char *call)
{
    std::string body = OflmuCallError(kit::text("FUNC_CALL_ERR"), call);
    msgWindow("Error", kit::kOkLabel, body.c_str());
}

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

void Notify(OflmuNotice notice)
{
    switch (notice) {
    case OflmuNotice::SetFailed:
        kit::message("TITTLE_OFLMU_ID", "OFLMUERR_SET_ID");
        break;
    case OflmuNotice::RebootFailed:
        ShowCallError("reboot");
        break;
    }
}

int32_t SetMode(int32_t first, int32_t second) { return OFLMUSetMode(first, second); }

// What the panel opens with.
struct OflmuSettings {
    LONG installStatus = 0;
    LONG bootMode = 0;
};

// Reads the install status and the boot mode; false (after the message)
// when the panel cannot open.
bool LoadOflmuSettings(OflmuSettings &settings)
{
    settings.installStatus = GetInstallStatus();
    if (settings.installStatus == OFLMU_STATUS_UNREADABLE) {
        ShowCallError("GetInstallStatus");
        return false;
    }
    if (GetUtlBootMode(&settings.bootMode) == 0) {
        kit::message("TITTLE_OFLMU_ID", "OFLMUERR_GET_ID");
        return false;
    }
    return true;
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

void BuildOflmuComponents(OflmuComponents &c, const OflmuSettings &settings)
{
    c.nextBootMark = OflmuNextBootTicked(settings.bootMode) ? '*' : ' ';
    c.rebootMark = ' ';
    c.label = newtLabel(-1, -1, kit::text("OFLMU_OFFLINE_ID").c_str());
    c.nextBoot = newtCheckbox(-1, -1, kit::text("OFLMU_CHECK1_ID").c_str(), c.nextBootMark, nullptr, &c.nextBootMark);
    c.rebootNow = newtCheckbox(-1, -1, kit::text("OFLMU_CHECK2_ID").c_str(), c.rebootMark, nullptr, &c.rebootMark);
    if (settings.installStatus == OFLMU_NOT_INSTALLED) {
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
void RunOflmuPanel(newtComponent form, const OflmuComponents &c, LONG installStatus)
{
    const OflmuActions actions {ConfirmReboot, SetMode, RunReboot, Notify};
    for (;;) {
        kit::Outcome ended = kit::run(form);
        if (ended.pressed(c.cancel))
            return;
        if (!ended.pressed(c.ok))
            continue;
        if (OflmuOk({installStatus, c.nextBootMark == '*', c.rebootMark == '*'}, actions))
            return;
    }
}

} // namespace

void OFLMUPanel_IPMI()
{
    OflmuSettings settings;
    if (!LoadOflmuSettings(settings))
        return;

    OflmuComponents c;
    newtkit::Form form;
    BuildOflmuComponents(c, settings);
    newtGrid grid = LayOutOflmuPanel(c);
    newtFormAddComponents(form, c.label, c.nextBoot, c.rebootNow, c.ok, c.cancel, nullptr);
    form.openWindow(grid, kit::text("TITTLE_OFLMU_ID").c_str());
    kit::addHotKeys(form, {kit::kHotKeyCtrlO, kit::kHotKeyCtrlA});
    RunOflmuPanel(form, c, settings.installStatus);
}
