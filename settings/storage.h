// Storage settings: the storage monitor's interval and, per disk device, the
// error counts at which each of four error kinds raises a fatal or a warning
// state, and whether that kind is monitored.
//
// Its keys are the table Keys() gives: the interval, then per device
// "devices.<name>." and per error kind ("recovered", "not_ready", "medium",
// "hardware") "<kind>.monitor", "<kind>.fatal" and "<kind>.warning".
#pragma once

#include "agentlib/storage_settings.h"
#include "settings/keys.h"
#include "settings/message.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::storage {

// Interval bounds of the storage monitor, in seconds.
inline constexpr int32_t kIntervalMin = 1;
inline constexpr int32_t kIntervalMax = 3600;

struct Kind {
    bool monitored = false;
    int32_t fatal = 0;
    int32_t warning = 0;

    bool operator==(const Kind &) const = default;
};

struct Device {
    std::string name; // at most SOV_STORAGE_NAME_SIZE bytes
    std::array<Kind, SOV_STORAGE_KIND_COUNT> kinds {};

    bool operator==(const Device &) const = default;
};

struct Values {
    std::optional<int32_t> interval; // no value: the entry holds no number
    std::vector<Device> devices;     // in the service's order

    bool operator==(const Values &) const = default;
};

// A device's thresholds as the model holds them, and back.
std::array<Kind, SOV_STORAGE_KIND_COUNT> KindsOf(const SOV_STORAGE_THRESHOLD &record);
SOV_STORAGE_THRESHOLD RecordOf(const std::array<Kind, SOV_STORAGE_KIND_COUNT> &kinds);

// Reads the interval and the tables (HD and value hold
// SOV_STORAGE_MAX_DEVICES entries). False when the read fails or the service
// reports a device count the tables cannot hold (logged): the first name is
// then "none" and count 0.
bool StorageReadTables(LONG &interval, LONG &count, SOV_STORAGE_NAME *HD, SOV_STORAGE_THRESHOLD *value);

// Reads the settings. The failure is what the console answers while it shows
// "none" instead of devices: "STORERR_NONESEL_ID".
std::variant<Values, Message> Load();

// Whether the interval is a number from 1 to 3600.
bool IntervalAccepted(std::optional<int32_t> interval);

// Validity rule of one device: fatal > warning >= 0 in all four kinds,
// monitored or not. 0 when it holds, -1 when not.
int check_threshold(const SOV_STORAGE_THRESHOLD &device);

// Whether the working copy differs from the stored thresholds: 1 or 0. A kind
// that is not monitored first gets its stored thresholds back in the working
// copy, so only a monitored kind's thresholds count as edits.
int threshold_changed(SOV_STORAGE_THRESHOLD &working, const SOV_STORAGE_THRESHOLD &stored);

// A move in the sub-panel's error-kind list keeps the kind being left.
// Ticked: its thresholds become the entries' numbers, and an entry that holds
// no number is refilled from the stored thresholds of that kind. Clear: the
// entries are not taken. The enable flag follows the box either way.
void KeepKind(SOV_STORAGE_KIND &working, const SOV_STORAGE_KIND &stored, bool ticked, std::optional<int32_t> fatal,
              std::optional<int32_t> warning);

// How the sub-panel's OK ended.
enum class SubPanelResult {
    kEmptyEntry, // a monitored kind's entry holds no number: nothing changed
    kInvalid,    // the device breaks the validity rule: nothing stored
    kStored,     // the working copy is now the device's stored thresholds
};

struct SubPanelVerdict {
    SubPanelResult result;
    int changed; // threshold_changed's answer (0 after an empty entry)
};

// The sub-panel's OK for the shown kind: takes the entries and the box into
// the working copy, tests for a change, judges the device and on success
// copies the working copy into the stored thresholds.
SubPanelVerdict SubPanelOk(SOV_STORAGE_THRESHOLD &working, SOV_STORAGE_THRESHOLD &stored, int kind, bool ticked,
                           std::optional<int32_t> fatal, std::optional<int32_t> warning);

// The message the sub-panel shows for a verdict; nothing for kStored.
std::optional<Message> SubPanelMessage(SubPanelResult result);

// The message for a result of WriteThreshold, ResetStorageService or
// SetDefaultStorageService: "STORERR_DAEMON_ID" for -1, "STORERR_WRITE_ID"
// for -2, nothing for success.
std::optional<Message> ServiceMessage(int result);

// The first refusal: an edited device that breaks the validity rule (the
// sub-panel's message; the console judges a device when its sub-panel takes
// an edit), then an interval that is no number from 1 to 3600.
std::optional<Message> Check(const Values &loaded, const Values &edited);

// What the command line and every front end without the sub-panel open
// with: the values, and whether the thresholds sub-panel is offered (beside
// a 3.8 agent only).
struct Opened {
    Values values;
    bool subPanel = false;
};

// The keys. A device's values are taken as its thresholds sub-panel takes
// them at OK: a kind that is not monitored keeps its stored thresholds (a
// threshold of such a kind takes only the value it holds), and a device
// whose thresholds break the rule fatal > warning >= 0 is refused by Check
// with the sub-panel's message. Without the sub-panel a device's values take
// only the values they hold. A kind that is not monitored counts only its
// flag as changed.
const keys::Table<Opened, Values> &Keys();
// Keys of what differs.
std::vector<std::string> Changes(const Values &loaded, const Values &edited);

// The console's OK: an invalid device or interval is refused (Check's
// message); with nothing changed, and no edit taken by the sub-panel
// (edits: the console's sub-panel took one, even one undone later), nothing
// is written; else WriteThreshold with the interval and every device, its
// failure answered with ServiceMessage. True when the panel may close.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify, bool edits = false);

struct Model {
    using Loaded = Opened;
    using Values = storage::Values;
    static constexpr std::string_view kName = "storage";
    static std::variant<Loaded, Message> Load(const keys::Agent &agent)
    {
        auto read = storage::Load();
        if (auto *failed = std::get_if<Message>(&read))
            return *failed;
        return Opened {std::get<Values>(std::move(read)), agent.version == 1};
    }
    static Values Shown(const Loaded &loaded) { return loaded.values; }
    static std::optional<Message> Check(const Loaded &l, const Values &v) { return storage::Check(l.values, v); }
    static bool Store(const Loaded &l, Values &v, const Notifier &n) { return storage::Store(l.values, v, n); }
    static const keys::Table<Loaded, Values> &Keys() { return storage::Keys(); }
};

} // namespace settings::storage
