// RAID controller monitor settings: the interval of the RAID monitor daemon,
// read from its settings file and handed to it through the RAID settings
// service.
//
// Its key is the table Keys() gives.
#pragma once

#include "agentlib/mylex_settings.h"
#include "settings/keys.h"
#include "settings/message.h"
#include "settings/model.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::raid {

struct Values {
    // No value: the entry held no number.
    std::optional<int32_t> interval;

    bool operator==(const Values &) const = default;
};

// How the settings record is allocated and released: calloc and free by
// default; tests pass their own.
struct RecordMemory {
    void *(*allocate)(size_t count, size_t size) = std::calloc;
    void (*release)(void *p) = std::free;
};

// Reads the interval through the service. The record is allocated here and
// released on every way out. The failures, titled "Error": "FUNC_CALL_ERR"
// with "malloc" or "Mylex_ReadThresholdFromFile", or "Can't open
// sovraidmon.inf!"; the panel does not open then.
std::variant<Values, Message> Load(RecordMemory memory = {});

// A text that is no number gets the interval message ("MYLEXERR_INTERVAL_ID"
// with the service's bounds); the range itself is the service's, answered by
// Store.
std::optional<Message> Check(const Values &loaded, const Values &edited);
// The service's refusal of an interval outside its range
// (MYLEX_CYCLE_MIN..MYLEX_CYCLE_MAX), the message Store shows for it, known
// before anything is handed to the service: a front end that must judge
// everything before it writes asks this after Check.
std::optional<Message> ServiceRefusal(const Values &edited);
// The interval.
const keys::Table<Values, Values> &Keys();
inline std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(Keys(), loaded, edited);
}
// OK: what Check refuses goes to notify; an unchanged interval closes without
// calling the service; a changed one goes to ResetMylexService, whose
// refusals come back as "MYLEXERR_INTERVAL_ID", "STORERR_WRITE_ID" or
// "STORERR_DAEMON_ID". True when the panel closes.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify);

struct Model : ModelOf<Values, Values, raid::Load, raid::Check, raid::Store, raid::Keys> {
    static constexpr std::string_view kName = "raid";
    // The settings record in memory of its own (calloc), as the console
    // takes it.
    static std::variant<Values, Message> Load() { return raid::Load(); }
    // The service judges the range when it is handed a changed value; asked
    // here first, so that a refused value writes nothing.
    static std::optional<Message> Check(const Values &l, const Values &v)
    {
        if (auto refusal = raid::Check(l, v))
            return refusal;
        return v == l ? std::nullopt : ServiceRefusal(v);
    }
    // The RAID monitor's settings file is there once its installer ran.
    static std::string NotSetUp(const Message &failure);
};

} // namespace settings::raid
