// Off-line maintenance panel: the next-boot setting on the screen over the
// maintenance model (settings/maintenance.h), and the screen's own "reboot
// now". OFLMUPanel_IPMI (panels.h) is the entry point.
#pragma once

#include "settings/maintenance.h"

#include <functional>
#include <string>

// The steps OK takes that are the screen's, not the model's.
struct OflmuActions {
    std::function<bool()> confirmReboot; // true when the user confirmed
    std::function<bool()> reboot;        // runs "reboot": true when it succeeded
    settings::Notifier notify;
};

// OK. Not installed: nothing is set and the panel closes. Reboot now: after
// the confirmation, the mode of a reboot into the utility is requested and
// the reboot run (the panel stays open while the system goes down; a failed
// command is told as a failed call of "reboot"); a declined confirmation
// stores the next boot as the boot-at-next-start box would when ticked.
// Otherwise the model stores the values. True when the panel closes: a mode
// was set and no reboot was asked for.
bool OflmuOk(const settings::maintenance::Loaded &loaded, const settings::maintenance::Values &edited, bool rebootNow,
             const OflmuActions &act);

// A result of the C library's system(): true only when the shell ran the
// command and it exited with status 0.
bool OflmuCommandSucceeded(int systemResult);
// What the log says about a failed system() result.
std::string OflmuCommandFailure(int systemResult);
