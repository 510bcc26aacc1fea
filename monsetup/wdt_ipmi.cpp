// Watchdog timer panel: whether the agent's watchdog is on, its timeout and
// update interval, and the pair of actions taken when it expires.
#include "wdt_ipmi.h"

#include "hostbase.h"
#include "panelkit.h"
#include "panels.h"
#include "pending.h"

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

void WDTPanel() { PanelNotReady("TITTLE_WDT_ID"); }
