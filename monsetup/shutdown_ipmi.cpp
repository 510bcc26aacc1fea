// Shutdown panel: whether the agent watches for a hung shutdown, the timeout,
// and the pair of actions taken when it expires.
#include "shutdown_ipmi.h"

#include "hostbase.h"
#include "panelkit.h"
#include "panels.h"
#include "pending.h"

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

void ShutdownPanel() { PanelNotReady("TITTLE_SHUTDOWN_ID"); }
