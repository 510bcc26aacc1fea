// CPU load settings: the sampling cycle and, per row (TOTAL, CPU1..CPUn),
// whether load is monitored and its report and reset thresholds.
//
// Its keys are the table Keys() gives: the cycle, then each row's fields,
// the rows named "total" and "cpu<k>" (k from 1).
#pragma once

#include "agentlib/cpu_settings.h"
#include "settings/keys.h"
#include "settings/message.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace settings::cpu {

// Sampling choices, and averaging periods in seconds, in the console's order.
inline constexpr std::array<int32_t, 12> kSamplingChoices {1, 2, 3, 4, 5, 6, 10, 12, 15, 20, 30, 60};
inline constexpr std::array<int32_t, 6> kPeriodChoices {60, 300, 1800, 3600, 86400, 604800};

// The most rows a machine can have: the processors a Linux kernel supports.
inline constexpr int32_t kMaxCpuRows = 8192;

// The sampling choice a stored value selects: the first equal one, else the
// first choice.
int SamplingIndex(int32_t value);
// The period choice a stored value selects: the shortest period not below it,
// the longest for anything above a day.
int PeriodIndex(int32_t seconds);

// One row. A threshold without a value is an entry that holds no number; it
// matters only on a monitored row (a row that is not monitored is stored with
// the thresholds it had).
struct Row {
    bool monitored = false;
    std::optional<int32_t> fatalReport;
    std::optional<int32_t> fatalReset;
    std::optional<int32_t> warningReport;
    std::optional<int32_t> warningReset;

    bool operator==(const Row &) const = default;
};

struct Values {
    int32_t sampling = 0;  // a sampling choice
    int32_t period = 0;    // seconds
    std::vector<Row> rows; // row 0 TOTAL, row k CPUk

    bool operator==(const Values &) const = default;
};

// A stored row as the model holds it, and back (a missing threshold as 0).
Row RowOf(const SOV_CPU_THRESHOLD &record);
SOV_CPU_THRESHOLD RecordOf(const Row &row);

// The row's name in keys: "total", "cpu<k>".
std::string RowName(size_t row);

// What Load reads: the values, and the settings record the console opens
// its threshold entries and check box with.
struct Loaded {
    Values values;
    SOV_CPU_DATA data {};
};

// Reads the cycle and every row. The failure is "HWERR_OPEN_ID" titled
// "Error" (a processor count no machine has is logged and treated the same).
std::variant<Loaded, Message> Load();

// The first refusal, in the store's order: a monitored row with a threshold
// that holds no number ("INPUT_NULL_ID"), else the first bit of the
// service's judgement of a monitored row (TestInputCpuParameter), rows in
// order. Refusal bits the console has no text for answer "FUNC_CALL_ERR"
// for TestInputCpuParameter (the console stores no such row and shows
// nothing).
std::optional<Message> Check(const Values &loaded, const Values &edited);

// The keys, in the panel's order. A threshold is compared as stored: a row
// that is not monitored keeps the thresholds loaded where it holds no number,
// and a monitored row's threshold that holds no number always counts.
const keys::Table<Loaded, Values> &Keys();
// Keys of what differs.
std::vector<std::string> Changes(const Values &loaded, const Values &edited);

// The console's OK: stores the cycle first, whatever follows; then the rows.
// A cycle the service does not store is answered as a row's failed write is
// (below), and the rows are still written. A monitored row with a threshold
// that holds no number ends the pass there ("INPUT_NULL_ID"); a monitored
// row is judged by the service (one message per refusal bit, in bit order)
// and stored only when it passes; a row that is not monitored is stored
// unjudged with enable 0 and the thresholds it had. A write the service
// refuses is answered once per pass ("STORERR_WRITE_ID"), the later rows
// still written. True when every row was stored. The rows are judged in
// order first, then the rows that passed are stored at once from several
// threads (each store on the device when it returns), then the messages are
// given in row order: the same messages, in the same order, as storing the
// rows one after another gives.
bool Store(const Values &loaded, const Values &edited, const Notifier &notify);

struct Model {
    using Loaded = cpu::Loaded;
    using Values = cpu::Values;
    static constexpr std::string_view kName = "cpu";
    static std::variant<Loaded, Message> Load(const keys::Agent &) { return cpu::Load(); }
    // The lists show the choice a stored value selects.
    static Values Shown(const Loaded &loaded)
    {
        Values v = loaded.values;
        v.sampling = kSamplingChoices[static_cast<size_t>(SamplingIndex(v.sampling))];
        v.period = kPeriodChoices[static_cast<size_t>(PeriodIndex(v.period))];
        return v;
    }
    static std::optional<Message> Check(const Loaded &l, const Values &v) { return cpu::Check(l.values, v); }
    static bool Store(const Loaded &l, Values &v, const Notifier &n) { return cpu::Store(l.values, v, n); }
    static const keys::Table<Loaded, Values> &Keys() { return cpu::Keys(); }
};

} // namespace settings::cpu
