#include "settings/cpu.h"
#include "settings/audit.h"

#include "agentlib/hostbase.h"
#include "util/parallel.h"

#include <algorithm>

namespace settings::cpu {

namespace {

constexpr const char *kTitleId = "TITTLE_CPU_ID";

Message CpuMessage(const char *textId) { return Titled(kTitleId, textId); }

// The refusal messages of the service's judgement, in bit order.
std::vector<Message> Refusals(int bits)
{
    std::vector<Message> out;
    if (bits & CPU_ERR_FATAL_BIG)
        out.push_back(CpuMessage("CPUERR_FATALBIG_ID"));
    if (bits & CPU_ERR_WARNING_SMALL)
        out.push_back(CpuMessage("CPUERR_WARNSMALL_ID"));
    if (bits & CPU_ERR_ORDER)
        out.push_back(CpuMessage("CPUERR_ORDER_ID"));
    return out;
}

bool Complete(const Row &row) { return row.fatalReport && row.fatalReset && row.warningReport && row.warningReset; }

// The record a row is stored as: a row that is not monitored keeps the
// thresholds it had (those it holds, else those loaded).
SOV_CPU_THRESHOLD StoredRecord(const Row &row, const Row *loaded)
{
    if (row.monitored)
        return RecordOf(row);
    Row kept = row;
    if (loaded != nullptr) {
        kept.fatalReport = row.fatalReport ? row.fatalReport : loaded->fatalReport;
        kept.fatalReset = row.fatalReset ? row.fatalReset : loaded->fatalReset;
        kept.warningReport = row.warningReport ? row.warningReport : loaded->warningReport;
        kept.warningReset = row.warningReset ? row.warningReset : loaded->warningReset;
    }
    return RecordOf(kept);
}

} // namespace

int SamplingIndex(int32_t value)
{
    auto it = std::find(kSamplingChoices.begin(), kSamplingChoices.end(), value);
    return it == kSamplingChoices.end() ? 0 : static_cast<int>(it - kSamplingChoices.begin());
}

int PeriodIndex(int32_t seconds)
{
    for (size_t i = 0; i + 1 < kPeriodChoices.size(); ++i)
        if (seconds <= kPeriodChoices[i])
            return static_cast<int>(i);
    return static_cast<int>(kPeriodChoices.size() - 1);
}

Row RowOf(const SOV_CPU_THRESHOLD &r)
{
    return {r.enable == 1, r.fatalReport, r.fatalReset, r.warningReport, r.warningReset};
}

SOV_CPU_THRESHOLD RecordOf(const Row &row)
{
    return {row.monitored ? 1 : 0, row.fatalReport.value_or(0), row.fatalReset.value_or(0),
            row.warningReport.value_or(0), row.warningReset.value_or(0)};
}

std::string RowName(size_t row) { return row == 0 ? "total" : "cpu" + std::to_string(row); }

std::variant<Loaded, Message> Load()
{
    Loaded out;
    bool readable = GetCpuDataFromRegistry(&out.data) != 1;
    // Every processor gets a row, however many the machine has; a count no
    // machine has is a fault of the service.
    if (readable && out.data.cpuCount > kMaxCpuRows) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "cpu", __LINE__, "CPU count %d out of range.", out.data.cpuCount);
        readable = false;
    }
    if (!readable)
        return ErrorText("HWERR_OPEN_ID");
    const int32_t n = out.data.cpuCount;
    out.values.sampling = out.data.sampling;
    out.values.period = out.data.period;
    for (int32_t k = 0; k <= n; ++k) {
        SOV_CPU_THRESHOLD record {};
        GetCpuThreshold(k, &record);
        out.values.rows.push_back(RowOf(record));
    }
    // A count below zero still leaves the TOTAL row to show.
    if (out.values.rows.empty())
        out.values.rows.push_back(RowOf({}));
    return out;
}

std::optional<Message> Check(const Values &, const Values &edited)
{
    for (const Row &row : edited.rows) {
        if (!row.monitored)
            continue;
        if (!Complete(row))
            return CpuMessage("INPUT_NULL_ID");
        const SOV_CPU_THRESHOLD record = RecordOf(row);
        const int bits = TestInputCpuParameter(&record);
        std::vector<Message> refused = Refusals(bits);
        if (!refused.empty())
            return refused.front();
        // A refusal the console has no text for: the row is not stored.
        if (bits != 0)
            return FailedCall("TestInputCpuParameter");
    }
    return std::nullopt;
}

namespace {

using Key = keys::Key<Loaded, Values>;

std::vector<std::string> RowNames(const Loaded &, const Values &v)
{
    std::vector<std::string> names;
    names.reserve(v.rows.size());
    for (size_t k = 0; k < v.rows.size(); ++k)
        names.push_back(RowName(k));
    return names;
}

keys::Value GetMonitor(const Loaded &, const Values &v, size_t row) { return v.rows[row].monitored; }
std::optional<keys::Refusal> SetMonitor(const keys::Info &, const Loaded &, Values &v, size_t row,
                                        const keys::Value &value)
{
    return keys::Boolean(value, v.rows[row].monitored);
}

template <std::optional<int32_t> Row::*Threshold, LONG SOV_CPU_THRESHOLD::*Stored> struct ThresholdKey {
    static keys::Value Get(const Loaded &, const Values &v, size_t row)
    {
        return keys::NumberOrNone(v.rows[row].*Threshold);
    }
    static std::optional<keys::Refusal> Set(const keys::Info &, const Loaded &, Values &v, size_t row,
                                            const keys::Value &value)
    {
        return keys::OptionalInteger(value, v.rows[row].*Threshold);
    }
    static keys::Value AsStored(const Loaded &l, const Values &v, size_t row)
    {
        const Row &r = v.rows[row];
        if (r.monitored && !(r.*Threshold))
            return keys::Value();
        const Row *was = row < l.values.rows.size() ? &l.values.rows[row] : nullptr;
        return static_cast<int64_t>(StoredRecord(r, was).*Stored);
    }
    static constexpr Key Of(const char *name, const char *label, const char *column)
    {
        return {{.name = name,
                 .kind = keys::Kind::kInteger,
                 .label = label,
                 .qualifier = column,
                 .min = 0,
                 .max = 100,
                 .nullable = true},
                Get,
                Set,
                AsStored};
    }
};

const Key kKeys[] = {
    {{.name = "sampling", .kind = keys::Kind::kInteger, .label = "CPU_SAMPLE_ID", .numbers = kSamplingChoices},
     &keys::Field<&Values::sampling>::Get<Loaded>,
     &keys::Field<&Values::sampling>::Set<Loaded>},
    {{.name = "period", .kind = keys::Kind::kInteger, .label = "CPU_UTILI_ID", .numbers = kPeriodChoices},
     &keys::Field<&Values::period>::Get<Loaded>,
     &keys::Field<&Values::period>::Set<Loaded>},
};

const Key kFields[] = {
    {{.name = "monitor", .kind = keys::Kind::kBoolean, .label = "CPU_ENABLE_ID"}, GetMonitor, SetMonitor},
    ThresholdKey<&Row::fatalReport, &SOV_CPU_THRESHOLD::fatalReport>::Of("fatal_report", "CPU_FATAL_ID",
                                                                         "CPU_REPORT_ID"),
    ThresholdKey<&Row::fatalReset, &SOV_CPU_THRESHOLD::fatalReset>::Of("fatal_reset", "CPU_FATAL_ID", "CPU_RESET_ID"),
    ThresholdKey<&Row::warningReport, &SOV_CPU_THRESHOLD::warningReport>::Of("warning_report", "CPU_WARNING_ID",
                                                                             "CPU_REPORT_ID"),
    ThresholdKey<&Row::warningReset, &SOV_CPU_THRESHOLD::warningReset>::Of("warning_reset", "CPU_WARNING_ID",
                                                                           "CPU_RESET_ID"),
};

// A row name this server has no processor for.
keys::Reason NoSuchProcessor(const Loaded &, const Values &v, std::string_view name)
{
    if (name.size() < 4 || !name.starts_with("cpu") ||
        name.find_first_not_of("0123456789", 3) != std::string_view::npos || name[3] == '0')
        return {};
    const size_t processors = v.rows.empty() ? 0 : v.rows.size() - 1;
    return {processors == 1 ? N_("this server has %s CPU") : N_("this server has %s CPUs"), std::to_string(processors)};
}

const keys::Table<Loaded, Values> kTable {
    kKeys, {keys::Instances::kCpuRow, "", "total, cpu<k>"}, kFields, RowNames, keys::ValuesOf<Loaded>, NoSuchProcessor};

} // namespace

const keys::Table<Loaded, Values> &Keys() { return kTable; }

std::vector<std::string> Changes(const Values &loaded, const Values &edited)
{
    return keys::Changes(kTable, Loaded {loaded, {}}, edited);
}

namespace {

// Rows stored at once by one OK. Each row's store returns only once its
// values are on the device; stores made at the same time share the device's
// flushes (the stand-in writes them as one record), so a pass over
// thousands of processors waits for a few hundred flushes, not for two per
// row. Half of the threads wait for a group being written while the others
// gather the next one.
constexpr size_t kStoreThreads = 64;

// What the pass does with a row, decided in row order before anything of
// the rows is stored.
struct RowStep {
    SOV_CPU_THRESHOLD record {};
    int refusedBits = 0; // the service's judgement; the row is not stored
    bool stored = false; // the service's answer to its store
};

// The area's writes; Store makes them through the one recorded store path.
bool Write(const Values &loaded, const Values &edited, const Notifier &notify)
{
    // The cycle is stored first, whatever the rows hold. A write the service
    // refuses is answered as a row's is, so that OK never closes the panel
    // over a cycle that was not stored.
    SOV_CPU_CYCLE cycle {edited.sampling, edited.period};
    bool writeFailed = PutCycletoReg(&cycle) == 0;
    if (writeFailed)
        notify(CpuMessage("STORERR_WRITE_ID"));

    // Every row is judged in order up to the first that holds an entry with
    // no number, which ends the pass; the rows judged are stored then, at
    // once, and the messages follow in the order the rows give them.
    std::vector<RowStep> steps;
    std::vector<size_t> toStore;
    bool endedEarly = false;
    for (size_t k = 0; k < edited.rows.size(); ++k) {
        const Row &row = edited.rows[k];
        if (row.monitored && !Complete(row)) {
            endedEarly = true;
            break;
        }
        RowStep step;
        step.record = StoredRecord(row, k < loaded.rows.size() ? &loaded.rows[k] : nullptr);
        if (row.monitored)
            step.refusedBits = TestInputCpuParameter(&step.record);
        if (step.refusedBits == 0)
            toStore.push_back(k);
        steps.push_back(step);
    }
    parallel::ForEach(toStore.size(), kStoreThreads - 1, [&](size_t i) {
        RowStep &step = steps[toStore[i]];
        step.stored = PutCpuThreshold(static_cast<int>(toStore[i]), &step.record) != 0;
    });

    bool stored = !edited.rows.empty() && !writeFailed;
    for (const RowStep &step : steps) {
        for (const Message &m : Refusals(step.refusedBits))
            notify(m);
        if (step.refusedBits != 0) {
            stored = false;
            continue;
        }
        if (step.stored)
            continue;
        stored = false;
        // A store the service refuses once will refuse the other rows too:
        // one message for the pass, and the pass goes on as before.
        if (!writeFailed)
            notify(CpuMessage("STORERR_WRITE_ID"));
        writeFailed = true;
    }
    if (endedEarly) {
        notify(CpuMessage("INPUT_NULL_ID"));
        return false;
    }
    return stored;
}

} // namespace

bool Store(const Values &loaded, const Values &edited, const Notifier &notify)
{
    return audit::RecordedStore<Model>(notify, Write, loaded, edited);
}

} // namespace settings::cpu
