// Off-line maintenance settings: whether the server starts the off-line
// maintenance utility at its next boot. Setting that never reboots; the
// console's "reboot now" (the only shell command it runs) is its own action,
// which asks RequestRebootNow here and then runs the command itself.
//
// Its key is the table Keys() gives.
#pragma once

#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::maintenance {

struct Values {
    bool nextBoot = false; // the utility starts at the next boot

    bool operator==(const Values &) const = default;
};

struct Loaded {
    Values values;
    // Not installed: nothing can be set (the boxes are disabled and OK only
    // closes).
    bool installed = false;
};

// Whether the utility starts at the next boot for this boot mode.
bool NextBootOf(int32_t bootMode);

// Reads the install status and the boot mode. An unreadable status answers
// "FUNC_CALL_ERR" with "GetInstallStatus" (titled "Error"), an unreadable
// boot mode "OFLMUERR_GET_ID" titled "TITTLE_OFLMU_ID".
std::variant<Loaded, Message> Load();

// Nothing is refused: every value can be asked for.
std::optional<Message> Check(const Loaded &loaded, const Values &edited);
// The next-boot mark. Without the utility the panel's boxes are disabled:
// the mode shown is all there is, and nothing is written.
const keys::Table<Loaded, Values> &Keys();
inline std::vector<std::string> Changes(const Loaded &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}
// OK without a reboot: nothing when the utility is not installed; otherwise
// the next-boot mode is requested as the values say (1 and 1, or 0 and 0),
// changed or not. A refused request gets "OFLMUERR_SET_ID" titled
// "TITTLE_OFLMU_ID". True when the request went through (or none was due).
bool Store(const Loaded &loaded, const Values &edited, const Notifier &notify);

// Requests the mode of a reboot into the utility that follows at once (17 and
// 1); the caller reboots. A refused request gets "OFLMUERR_SET_ID" as above
// and the caller must not reboot. True when it went through.
bool RequestRebootNow(const Notifier &notify);

struct Model : ModelOf<Loaded, Values, maintenance::Load, maintenance::Check, maintenance::Store, maintenance::Keys> {
    static constexpr std::string_view kName = "maintenance";
};

} // namespace settings::maintenance
