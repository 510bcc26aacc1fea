// LAN panel: what the panel decides, in plain functions over the LAN settings
// record. lan.cpp puts them on the screen; LanPanel (panels.h) is the entry
// point.
#pragma once

#include "lan_settings.h"

#include <array>
#include <functional>
#include <string>

// What the four entries hold, top to bottom.
struct LanEntryTexts {
    std::string interval;
    std::string hwError;
    std::string retry;
    std::string abort;
};

// The message of a field out of its bounds: the service's bit, the text ID of
// the format and the bounds it is filled with (lower first), in bit order.
struct LanRangeText {
    int bit;
    const char *id;
    long lower;
    long upper;
};
inline constexpr std::array<LanRangeText, 4> kLanRangeTexts {{
    {LAN_ERR_INTERVAL, "LANERR_INTERVAL_ID", LAN_INTERVAL_MIN, LAN_INTERVAL_MAX},
    {LAN_ERR_HW, "LANERR_HW_ID", LAN_HW_MIN, LAN_HW_MAX},
    {LAN_ERR_RETRY, "LANERR_RETRY_ID", LAN_RETRY_MIN, LAN_RETRY_MAX},
    {LAN_ERR_ABORT, "LANERR_ABORT_ID", LAN_ABORT_MIN, LAN_ABORT_MAX},
}};

// The entries of a record read from the service.
LanEntryTexts LanEntriesOf(const SOV_LAN_DATA &data);

// OK: an entry without a number (empty, or kit::parseNumber finds none) gets
// "INPUT_NULL_ID" once and nothing is judged; otherwise the service judges
// the record, each rejected field's message ID comes in bit order, and an
// accepted record is stored. notify gets each text ID to show. True when the
// record was stored, so the panel closes.
bool LanWritePass(const LanEntryTexts &entries, const std::function<void(const char *textId)> &notify);
