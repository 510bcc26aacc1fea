// LAN monitor settings: the interval and the hardware-error, retry and abort
// thresholds, read, judged and stored through the LAN settings service.
// Its keys are the table Keys() gives.
#pragma once

#include "agentlib/lan_settings.h"
#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::lan {

// The four entries, top to bottom. No value: the entry held no number.
struct Values {
    std::optional<int32_t> interval;
    std::optional<int32_t> hardwareError;
    std::optional<int32_t> retry;
    std::optional<int32_t> abort;

    bool operator==(const Values &) const = default;
};

// The message of a field out of its bounds: the service's bit, the text ID of
// the format and the bounds it is filled with (lower first), in bit order.
struct RangeText {
    int bit;
    const char *id;
    long lower;
    long upper;
};
inline constexpr std::array<RangeText, 4> kRangeTexts {{
    {LAN_ERR_INTERVAL, "LANERR_INTERVAL_ID", LAN_INTERVAL_MIN, LAN_INTERVAL_MAX},
    {LAN_ERR_HW, "LANERR_HW_ID", LAN_HW_MIN, LAN_HW_MAX},
    {LAN_ERR_RETRY, "LANERR_RETRY_ID", LAN_RETRY_MIN, LAN_RETRY_MAX},
    {LAN_ERR_ABORT, "LANERR_ABORT_ID", LAN_ABORT_MIN, LAN_ABORT_MAX},
}};

// The values of a record read from the service.
Values ValuesOf(const SOV_LAN_DATA &data);

// Reads the four values. A failed read answers "Open Registry Failed!"
// titled "Error"; the panel then opens with its entries empty (it shows no
// value it did not read).
std::variant<Values, Message> Load();

// Every refusal OK meets, in the order the panel shows them: an entry without
// a number gets "INPUT_NULL_ID" once and nothing is judged; otherwise the
// service judges the record (TestInputLanParameter) and each rejected field's
// range message comes in bit order.
std::vector<Message> Refusals(const Values &edited);
// The first of them.
std::optional<Message> Check(const Values &loaded, const Values &edited);
// The four entries, in the panel's order.
const keys::Table<Values, Values> &Keys();
inline std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}
// OK: what Refusals finds goes to notify and nothing is stored; an accepted
// record is stored (PutLanThreshold). A refused write keeps the panel open
// without a message. True when the record was stored.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Values, Values, lan::Load, lan::Check, lan::Store, lan::Keys> {
    static constexpr std::string_view kName = "lan";
};

} // namespace settings::lan
