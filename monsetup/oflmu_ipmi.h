// Off-line maintenance panel: what the panel decides, in plain functions.
// oflmu_ipmi.cpp puts them on the screen; OFLMUPanel_IPMI (panels.h) is the
// entry point.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// The boot-at-next-start box starts ticked for this boot mode.
bool OflmuNextBootTicked(int32_t bootMode);

// The screen as OK finds it.
struct OflmuOkInput {
    int32_t installStatus = 0; // GetInstallStatus's result
    bool nextBoot = false;     // boot-at-next-start box ticked
    bool rebootNow = false;    // reboot-now box ticked
};

// What the user is told after OK.
enum class OflmuNotice {
    SetFailed,    // the boot mode cannot be set
    RebootFailed, // the reboot command did not succeed
};

// The steps OK takes outside the panel.
struct OflmuActions {
    std::function<bool()> confirmReboot;              // true when the user confirmed
    std::function<int32_t(int32_t, int32_t)> setMode; // OFLMUSetMode: 0 success
    std::function<bool()> reboot;                     // runs "reboot": true when it succeeded
    std::function<void(OflmuNotice)> notify;
};

// OK. Not installed: nothing is set and the panel closes. Reboot now: after
// the confirmation, the mode 17/1 is set and the reboot run (the panel stays
// open while the system goes down); a declined confirmation sets 1/1 as the
// boot-at-next-start box would. Otherwise 1/1 or 0/0 by that box. True when
// the panel closes: a mode was set and no reboot was asked for.
bool OflmuOk(const OflmuOkInput &in, const OflmuActions &act);

// A result of the C library's system(): true only when the shell ran the
// command and it exited with status 0.
bool OflmuCommandSucceeded(int systemResult);
// What the log says about a failed system() result.
std::string OflmuCommandFailure(int systemResult);

// The "FUNC_CALL_ERR" format filled with a call's name: its first "%s" is the
// name, "%%" a percent sign, any other conversion shown as it stands (the
// catalogue is a file, so its texts never reach printf as formats). Cut to 99
// bytes, at a character boundary, as the message buffer holds.
std::string OflmuCallError(std::string_view format, std::string_view call);
