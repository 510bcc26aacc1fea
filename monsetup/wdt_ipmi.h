// Watchdog timer panel: what it decides, in plain functions over WDTDATA.
// wdt_ipmi.cpp puts them on the screen; WDTPanel (panels.h) is the entry
// point.
#pragma once

#include "power.h"
#include "timeout_action.h"

#include <string>

// Accepted values, seconds, inclusive.
inline constexpr long kWdtTimeoutMin = 90;
inline constexpr long kWdtTimeoutMax = 600;
inline constexpr long kWdtIntervalMin = 30;
inline constexpr long kWdtIntervalMax = 60;

// The setting as the panel opened on it.
struct WdtLoad {
    bool loaded = false; // GetAllofWDT succeeded
    WDTDATA record {};   // Enable 0 when not loaded
    WDTDATA saved {};    // the five words as GetAllofWDT left them
};

// Reads the setting and takes the saved copy; a failure is logged.
WdtLoad LoadWdt(int (*get)(WDTDATA *) = GetAllofWDT);

// What the timeout and interval entries show at opening.
std::string WdtTimeoutText(const WdtLoad &load);
std::string WdtIntervalText(const WdtLoad &load);

// 1 when any of Enable, Interval, Timeout and Action differ, else 0. The
// service word is not compared.
int CmpWDTChanged(WDTDATA saved, WDTDATA current);

// The panel as OK finds it.
struct WdtForm {
    bool marked = false;
    std::string timeout;
    std::string interval;
    power::ActionRows rows;
};

struct WdtCalls {
    int (*setAction)(LONG, LONG, LONG *) = SetTimeoutAct;
    int (*store)(WDTDATA *) = SetAllofWDT;
};

// OK. Marked: the timeout, then the interval, must be within range (no
// number counts as 0); Enable 1 with both. Unmarked: Enable 0 with both as
// loaded. After a failed load nothing is stored. The action always comes from
// the lists, and the record is stored only when it differs from the saved
// copy. Each press starts again from the loaded record.
power::OkAnswer WdtOk(const WdtLoad &load, const WdtForm &form, const WdtCalls &calls = {});
