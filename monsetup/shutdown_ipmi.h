// Shutdown panel: what it decides, in plain functions over SHUTDOWNDATA.
// shutdown_ipmi.cpp puts them on the screen; ShutdownPanel (panels.h) is the
// entry point.
#pragma once

#include "power.h"
#include "timeout_action.h"

#include <string>

// Accepted timeout, seconds, inclusive.
inline constexpr long kShutdownTimeoutMin = 300;
inline constexpr long kShutdownTimeoutMax = 6000;

// The setting as the panel opened on it.
struct ShutdownLoad {
    bool loaded = false; // GetAllofShutDown succeeded
    SHUTDOWNDATA record {};
};

// Reads the setting; a failure is logged and leaves Enable 0.
ShutdownLoad LoadShutdown(int (*get)(SHUTDOWNDATA *) = GetAllofShutDown);

// What the timeout entry shows at opening.
std::string ShutdownTimeoutText(const ShutdownLoad &load);

// The panel as OK finds it.
struct ShutdownForm {
    bool marked = false;    // the check box
    std::string timeout;    // the timeout entry
    power::ActionRows rows; // the two lists
};

// The service calls OK makes: the agent's, or a test's.
struct ShutdownCalls {
    int (*setAction)(LONG, LONG, LONG *) = SetTimeoutAct;
    int (*store)(SHUTDOWNDATA *) = SetAllofShutDown;
};

// OK. Marked: the timeout must be within range (no number counts as 0), then
// Enable 1, the timeout and the lists' action are stored. Unmarked: nothing
// is stored after a failed load; otherwise Enable 0 with the timeout and
// action as loaded. Every OK that gets that far stores, changed or not; each
// press starts again from the loaded record.
power::OkAnswer ShutdownOk(const ShutdownLoad &load, const ShutdownForm &form, const ShutdownCalls &calls = {});
