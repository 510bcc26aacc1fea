// The CPU settings model without a screen, over the stand-in service of a
// scratch tree, whose call log shows every call and whose fault list answers
// as each case chooses.
#include "settings/cpu.h"
#include "tests/unit/cpu_service_calls.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using settings::cpu::Row;
using settings::cpu::Values;

// The fatal report is the only number that varies, so it identifies a row in the recorded calls
// and is also the key by which g_rejectBits picks the fake's verdict.
Row monitored(int32_t fatalReport) { return {true, fatalReport, 80, 70, 60}; }
Row notMonitored(int32_t fatalReport) { return {false, fatalReport, 80, 70, 60}; }

// The record judged for a monitored row of that fatal report.
std::string judged(int32_t fatalReport) { return describe({1, fatalReport, 80, 70, 60}); }

class CpuModel : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.reset();
        tree.emplace();
        tree->watchCalls();
    }

    // The judge answers bits for the monitored row of each fatal report, and
    // each row listed its store result.
    void answer(const std::map<int32_t, int> &reject, const std::map<int, int> &putResult = {})
    {
        std::map<std::string, int> bits;
        for (const auto &[fatalReport, b] : reject)
            bits[judged(fatalReport)] = b;
        tree->watchCalls(cpuAnswers(bits, putResult));
    }

    std::vector<std::string> calls() { return inRowOrder(cpuCalls(*tree)); }

    std::optional<TempTree> tree;

    // Keeps the order and any repeats, so a comparison also checks how many messages came and in
    // which sequence.
    std::vector<std::string> ids(const std::vector<settings::Message> &ms)
    {
        std::vector<std::string> out;
        for (const settings::Message &m : ms)
            out.push_back(m.textId);
        return out;
    }
};

TEST_F(CpuModel, StoreWritesTheCycleJudgesTheRowsInOrderAndStopsAtAMonitoredRowWithNoNumber)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        std::map<int32_t, int> reject;
        std::map<int, int> putResult;
        bool stored;
        std::vector<std::string> calls;
        std::vector<std::string> messages;
    };
    Row blank = monitored(93);
    blank.warningReset.reset();
    const Case cases[] = {
        {"every row stored",
         {monitored(91), notMonitored(92), monitored(93)},
         {},
         {},
         true,
         {"cycle 15 3600", "test 1 91 80 70 60", "test 1 93 80 70 60", "put 0: 1 91 80 70 60", "put 1: 0 92 80 70 60",
          "put 2: 1 93 80 70 60"},
         {}},
        {"a threshold with no number ends the pass after the rows before it",
         {monitored(91), blank, monitored(95)},
         {},
         {},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "put 0: 1 91 80 70 60"},
         {"INPUT_NULL_ID"}},
        {"a refused row is skipped, one message per bit in bit order, the rest go on",
         {monitored(91), monitored(92), monitored(93)},
         {{92, 0x111}},
         {},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "test 1 92 80 70 60", "test 1 93 80 70 60", "put 0: 1 91 80 70 60",
          "put 2: 1 93 80 70 60"},
         {"CPUERR_FATALBIG_ID", "CPUERR_WARNSMALL_ID", "CPUERR_ORDER_ID"}},
        {"a write that fails keeps the pass from succeeding",
         {monitored(91), notMonitored(92)},
         {},
         {{0, 0}},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "put 0: 1 91 80 70 60", "put 1: 0 92 80 70 60"},
         {"STORERR_WRITE_ID"}},
        {"every write fails: one message for the pass",
         {monitored(91), notMonitored(92)},
         {},
         {{0, 0}, {1, 0}},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "put 0: 1 91 80 70 60", "put 1: 0 92 80 70 60"},
         {"STORERR_WRITE_ID"}},
        // The messages come in the order of the rows that give them, as a
        // pass storing each row before judging the next gives them.
        {"a failed write before a refused row: the write's message first",
         {monitored(91), monitored(92), monitored(93)},
         {{93, 0x001}},
         {{0, 0}},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "test 1 92 80 70 60", "test 1 93 80 70 60", "put 0: 1 91 80 70 60",
          "put 1: 1 92 80 70 60"},
         {"STORERR_WRITE_ID", "CPUERR_FATALBIG_ID"}},
        {"a refused row before a failed write: the refusal first",
         {monitored(91), monitored(92), monitored(93)},
         {{91, 0x100}},
         {{2, 0}},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "test 1 92 80 70 60", "test 1 93 80 70 60", "put 1: 1 92 80 70 60",
          "put 2: 1 93 80 70 60"},
         {"CPUERR_ORDER_ID", "STORERR_WRITE_ID"}},
        {"rows refused and failed before a threshold with no number: their messages, then the empty entry's",
         {monitored(91), monitored(92), blank, monitored(94)},
         {{92, 0x010}},
         {{0, 0}},
         false,
         {"cycle 15 3600", "test 1 91 80 70 60", "test 1 92 80 70 60", "put 0: 1 91 80 70 60"},
         {"STORERR_WRITE_ID", "CPUERR_WARNSMALL_ID", "INPUT_NULL_ID"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        answer(c.reject, c.putResult);
        Values edited {15, 3600, c.rows};
        std::vector<settings::Message> messages;
        EXPECT_EQ(settings::cpu::Store(edited, edited, [&](const settings::Message &m) { messages.push_back(m); }),
                  c.stored);
        EXPECT_EQ(calls(), c.calls);
        EXPECT_EQ(ids(messages), c.messages);
        for (const settings::Message &m : messages)
            EXPECT_EQ(m.titleId, "TITTLE_CPU_ID");
    }
}

TEST_F(CpuModel, ARowThatIsNotMonitoredIsStoredWithTheThresholdsItHadWhereItHoldsNoNumber)
{
    Values loaded {1, 60, {monitored(91)}};
    Values edited {1, 60, {{false, std::nullopt, 5, std::nullopt, std::nullopt}}};
    EXPECT_TRUE(settings::cpu::Store(loaded, edited, [](const settings::Message &) { FAIL(); }));
    EXPECT_EQ(calls(), (std::vector<std::string> {"cycle 1 60", "put 0: 0 91 5 70 60"}));
}

TEST_F(CpuModel, CheckAnswersTheFirstRefusalInRowOrderWithoutWriting)
{
    struct Case {
        const char *name;
        std::vector<Row> rows;
        std::map<int32_t, int> reject;
        std::optional<std::string> refusal;
    };
    Row blank = monitored(92);
    blank.fatalReport.reset();
    Row blankOff = notMonitored(92);
    blankOff.fatalReport.reset();
    const Case cases[] = {
        {"everything passes", {monitored(91), notMonitored(92)}, {{92, 0x1}}, std::nullopt},
        {"the first bit of the first refused row",
         {monitored(91), monitored(92)},
         {{91, 0x110}, {92, 0x1}},
         "CPUERR_WARNSMALL_ID"},
        {"no number before a later refusal", {monitored(91), blank, monitored(93)}, {{93, 0x1}}, "INPUT_NULL_ID"},
        {"a refusal before a later row with no number", {monitored(91), blank}, {{91, 0x100}}, "CPUERR_ORDER_ID"},
        {"no number on a row that is not monitored", {blankOff}, {}, std::nullopt},
        {"a bit the console has no text for", {monitored(91)}, {{91, 0x1000}}, "FUNC_CALL_ERR"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        answer(c.reject);
        Values edited {15, 3600, c.rows};
        auto refusal = settings::cpu::Check(edited, edited);
        EXPECT_EQ(refusal ? std::optional<std::string>(refusal->textId) : std::nullopt, c.refusal);
        const std::vector<std::string> made = calls();
        for (const std::string &call : made)
            EXPECT_EQ(call.rfind("put", 0), std::string::npos) << call;
        EXPECT_EQ(std::count(made.begin(), made.end(), "cycle 15 3600"), 0);
    }
}

TEST_F(CpuModel, ChangesNameWhatDiffersInTheConsolesOrder)
{
    const Values loaded {15, 3600, {monitored(91), notMonitored(92), monitored(93)}};
    struct Case {
        const char *name;
        Values edited;
        std::vector<std::string> keys;
    };
    // Differs from the loaded row 1 in two ways, the monitor flag and the warning reset, and both
    // must be named.
    Row edited2 = monitored(92);
    edited2.warningReset = 1;
    Row offEdited = notMonitored(92);
    offEdited.warningReport = 3; // a row that is not monitored is stored with its thresholds
    // Row 0 is named total and row i is named cpu with its number. Within a row the monitor flag
    // comes before the thresholds, and the cycle's two keys follow the order sampling, period.
    const Case cases[] = {
        {"nothing", loaded, {}},
        {"the cycle", {20, 60, loaded.rows}, {"sampling", "period"}},
        {"a processor's monitor and threshold",
         {15, 3600, {monitored(91), edited2, monitored(93)}},
         {"cpu1.monitor", "cpu1.warning_reset"}},
        {"the total row's report", {15, 3600, {monitored(1), notMonitored(92), monitored(93)}}, {"total.fatal_report"}},
        {"a row that is not monitored", {15, 3600, {monitored(91), offEdited, monitored(93)}}, {"cpu1.warning_report"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(settings::cpu::Changes(loaded, c.edited), c.keys);
    }
}

TEST_F(CpuModel, LoadReadsEveryRowOrAnswersTheOpeningFailure)
{
    // Two processors, sampling 6 and period 300, row k {k % 2, 90 + k, 80, 70, 60}.
    auto storeTwoProcessors = [this] {
        tree->write("standin/faults", "");
        tree->write("standin/cpucount", "2\n");
        const SOV_CPU_CYCLE cycle {6, 300};
        ASSERT_EQ(PutCycletoReg(&cycle), 1);
        for (int row = 0; row <= 2; ++row) {
            const SOV_CPU_THRESHOLD t {row % 2, 90 + row, 80, 70, 60};
            ASSERT_EQ(PutCpuThreshold(row, &t), 1);
        }
    };
    storeTwoProcessors();
    tree->watchCalls();
    auto loaded = settings::cpu::Load();
    ASSERT_TRUE(std::holds_alternative<settings::cpu::Loaded>(loaded));
    const Values &v = std::get<settings::cpu::Loaded>(loaded).values;
    EXPECT_EQ(v.sampling, 6);
    EXPECT_EQ(v.period, 300);
    EXPECT_EQ(v.rows, (std::vector<Row> {{false, 90, 80, 70, 60}, {true, 91, 80, 70, 60}, {false, 92, 80, 70, 60}}));
    EXPECT_EQ(calls(), (std::vector<std::string> {"read", "get 0", "get 1", "get 2"}));

    for (auto [result, count] : {std::pair {1, 2}, std::pair {0, settings::cpu::kMaxCpuRows + 1}}) {
        SetUp();
        storeTwoProcessors();
        // The read answers the result, or reports the count.
        tree->watchCalls(result != 0 ? "GetCpuDataFromRegistry():" + std::to_string(result) + "\n"
                                     : "GetCpuDataFromRegistry:count=" + std::to_string(count) + "\n");
        auto failed = settings::cpu::Load();
        ASSERT_TRUE(std::holds_alternative<settings::Message>(failed));
        EXPECT_EQ(std::get<settings::Message>(failed), settings::ErrorText("HWERR_OPEN_ID"));
        EXPECT_EQ(calls(), std::vector<std::string> {"read"});
    }
}

} // namespace
