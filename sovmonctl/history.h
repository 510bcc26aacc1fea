// The recorded changes of the settings (settings/audit.h), read back from
// the journal for sovmonctl history.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace monctl::history {

// One entry: a changed key, or (refused) an area's refused or failed store.
struct Recorded {
    uint64_t usec = 0; // the time it was recorded, microseconds since the epoch
    std::string area;
    std::string key;                // the full path; empty for a refusal
    std::optional<std::string> old; // none for a secret and a refusal
    std::optional<std::string> now;
    std::string user;
    std::string uid;
    std::string tool;
    bool refused = false;
    std::string reason; // a refusal's
};

// The start of --since TIME, microseconds since the epoch, in local time
// as of now: "YYYY-MM-DD", "YYYY-MM-DD HH:MM", "YYYY-MM-DD HH:MM:SS",
// "today", "yesterday", "now", or a time before now: "-" and a number of
// s, min, h, d or w ("-30min", "-1h", "-2d"). Nothing for anything else.
std::optional<uint64_t> SinceTime(std::string_view text, time_t now);

// The recorded entries from since on (every one when nothing), oldest
// first, each handed to take. The reason, in English, when the journal
// cannot be read.
std::optional<std::string> Read(std::optional<uint64_t> since, const std::function<void(const Recorded &)> &take);

// A time as "YYYY-MM-DDTHH:MM:SS+ZZZZ" in local time.
std::string TimeText(uint64_t usec);

} // namespace monctl::history
