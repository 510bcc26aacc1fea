// The CPU load panel's decisions without a screen. The write pass calls the
// stand-in service of a scratch tree, whose call log shows every call and
// whose fault list answers as each test chooses.
#include "monsetup/cpu.h"
#include "tests/unit/cpu_service_calls.h"

#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace {

// Kept row k has fatal report 50 + k, so a case can tell rows apart.
SOV_CPU_THRESHOLD keptRow(int k, bool enabled) { return {enabled ? 1 : 0, 50 + k, 40, 30, 20}; }

class WritePass : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.reset();
        tree.emplace();
        calls.clear();
        rejectBits.clear();
        putResult.clear();
    }

    // n processors, rows enabled except those listed; row `shown` is on
    // screen, ticked, with entries 91/81/71/61 (fatal report, fatal reset,
    // warning report, warning reset).
    void setUpRows(int n, int shown, std::set<int> disabled = {})
    {
        keep.clear();
        // The bound is inclusive: n processors give n + 1 rows, because row 0 is the TOTAL row.
        // With n = 3 the fatal reports are 50, 51, 52 and 53.
        for (int k = 0; k <= n; ++k)
            keep.push_back(keptRow(k, disabled.count(k) == 0));
        in.sampling = 15;
        in.period = 3600;
        in.shownRow = shown;
        in.ticked = true;
        // The entry texts are declared report, report, reset, reset, while a threshold row runs
        // report, reset, report, reset. Naming the fields keeps 81 and 71 from changing places.
        in.entries = {.fatalReport = "91", .warningReport = "71", .fatalReset = "81", .warningReset = "61"};
        in.totalCpuCount = n;
    }

    // The record judged for a row of that fatal report: the shown row's
    // entries (91) or a kept row.
    static std::string judged(int32_t fatalReport)
    {
        return fatalReport == 91 ? "1 91 81 71 61" : describe(keptRow(fatalReport - 50, true));
    }

    bool run()
    {
        in.keep = keep;
        if (in.totalCpuCount >= 1)
            tree->write("standin/cpucount", std::to_string(in.totalCpuCount) + "\n");
        std::map<std::string, int> bits;
        for (const auto &[fatalReport, b] : rejectBits)
            bits[judged(fatalReport)] = b;
        tree->watchCalls(cpuAnswers(bits, putResult));
        const bool closes = CpuWritePass(in, [this](const settings::Message &m) { messages.push_back(m.textId); });
        calls = inRowOrder(cpuCalls(*tree));
        return closes;
    }

    std::optional<TempTree> tree;
    std::vector<std::string> calls;    // the service calls of the last run
    std::map<int32_t, int> rejectBits; // the judge's answer, by fatal report
    std::map<int, int> putResult;      // a row's store answer; its own when not listed
    std::vector<SOV_CPU_THRESHOLD> keep;
    CpuPassInput in;
    std::vector<std::string> messages;
};

TEST_F(WritePass, StoresTheCycleJudgesEveryRowInOrderThenStoresThemTheShownRowFromTheScreen)
{
    setUpRows(3, 1, {2});
    EXPECT_TRUE(run());
    const std::vector<std::string> expected = {
        "cycle 15 3600",
        "test 1 50 40 30 20",
        "test 1 91 81 71 61",
        "test 1 53 40 30 20",
        "put 0: 1 50 40 30 20",
        "put 1: 1 91 81 71 61",
        // A row that is not monitored is stored as it is, unjudged.
        "put 2: 0 52 40 30 20",
        "put 3: 1 53 40 30 20",
    };
    EXPECT_EQ(calls, expected);
    EXPECT_TRUE(messages.empty());
}

TEST_F(WritePass, EveryProcessorPastTheNinthIsStored)
{
    setUpRows(12, 0);
    EXPECT_TRUE(run());
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), "put 12: 1 62 40 30 20");
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(), [](const std::string &c) { return c.rfind("put ", 0) == 0; }),
              13);
}

TEST_F(WritePass, AnEmptyEntryOrOneThatIsNoNumberEndsThePassAfterTheLowerRows)
{
    std::string CpuEntryTexts::*const fields[] = {&CpuEntryTexts::fatalReport, &CpuEntryTexts::warningReport,
                                                  &CpuEntryTexts::fatalReset, &CpuEntryTexts::warningReset};
    for (auto field : fields)
        for (const char *typed : {"", "-", "96-5", "--5"}) {
            SCOPED_TRACE(typed);
            SetUp();
            setUpRows(3, 2);
            in.entries.*field = typed;
            EXPECT_FALSE(run());
            const std::vector<std::string> expected = {"cycle 15 3600", "test 1 50 40 30 20", "test 1 51 40 30 20",
                                                       "put 0: 1 50 40 30 20", "put 1: 1 51 40 30 20"};
            EXPECT_EQ(calls, expected);
            EXPECT_EQ(messages, std::vector<std::string> {"INPUT_NULL_ID"});
            messages.clear();
        }
}

TEST_F(WritePass, ShownRowRejectedShowsOneMessagePerBitInBitOrderAndTheOtherRowsGoOn)
{
    struct Case {
        int bits;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {0x001, {"CPUERR_FATALBIG_ID"}},
        {0x010, {"CPUERR_WARNSMALL_ID"}},
        {0x100, {"CPUERR_ORDER_ID"}},
        {0x110, {"CPUERR_WARNSMALL_ID", "CPUERR_ORDER_ID"}},
        {0x111, {"CPUERR_FATALBIG_ID", "CPUERR_WARNSMALL_ID", "CPUERR_ORDER_ID"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bits);
        SetUp();
        messages.clear();
        setUpRows(2, 1);
        rejectBits[91] = c.bits;
        EXPECT_FALSE(run());
        EXPECT_EQ(messages, c.messages);
        const std::vector<std::string> expected = {"cycle 15 3600",        "test 1 50 40 30 20",
                                                   "test 1 91 81 71 61",   "test 1 52 40 30 20",
                                                   "put 0: 1 50 40 30 20", "put 2: 1 52 40 30 20"};
        EXPECT_EQ(calls, expected);
    }
}

TEST_F(WritePass, AKeptRowThatIsRejectedIsSkippedAndKeepsThePanelOpen)
{
    setUpRows(3, 0);
    rejectBits[52] = 0x100;
    EXPECT_FALSE(run());
    EXPECT_EQ(messages, std::vector<std::string> {"CPUERR_ORDER_ID"});
    const std::vector<std::string> puts = {"put 0: 1 91 81 71 61", "put 1: 1 51 40 30 20", "put 3: 1 53 40 30 20"};
    std::vector<std::string> seen;
    for (const std::string &c : calls)
        if (c.rfind("put ", 0) == 0)
            seen.push_back(c);
    EXPECT_EQ(seen, puts);
}

TEST_F(WritePass, ShownRowNotMonitoredIsStoredWithItsKeptThresholdsUnjudged)
{
    setUpRows(1, 1);
    in.ticked = false;
    // Edits of a disabled row, even empty entries, are not taken.
    in.entries = {.fatalReport = "", .warningReport = "7", .fatalReset = "", .warningReset = ""};
    rejectBits[51] = 0x111; // would be rejected if it were judged
    EXPECT_TRUE(run());
    EXPECT_TRUE(messages.empty());
    const std::vector<std::string> expected = {"cycle 15 3600", "test 1 50 40 30 20", "put 0: 1 50 40 30 20",
                                               "put 1: 0 51 40 30 20"};
    EXPECT_EQ(calls, expected);
}

TEST_F(WritePass, ClosesOnlyWhenEveryRowWasStored)
{
    struct Case {
        const char *name;
        int n;
        int shown;
        std::map<int, int> putResult;
        bool closes;
    };
    const Case cases[] = {
        {"every write succeeds", 3, 1, {}, true},
        {"the shown row's write fails", 3, 1, {{1, 0}}, false},
        {"the last row's write fails", 3, 1, {{3, 0}}, false},
        {"an earlier row's write fails", 3, 1, {{0, 0}}, false},
        {"a middle row's write fails", 3, 0, {{2, 0}}, false},
        {"successes with no bit in common", 2, 0, {{0, 2}, {1, 1}, {2, 4}}, true},
        {"only the TOTAL row", 0, 0, {}, true},
        {"only the TOTAL row, its write fails", 0, 0, {{0, 0}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        messages.clear();
        setUpRows(c.n, c.shown);
        putResult = c.putResult;
        EXPECT_EQ(run(), c.closes);
        // A refused write is reported, once for the pass.
        EXPECT_EQ(messages, c.closes ? std::vector<std::string> {} : std::vector<std::string> {"STORERR_WRITE_ID"});
    }
}

// More rows than the pass stores at once: every row is stored once with its
// own record, each row's answer is its own (only the rows whose store fails
// keep the panel open, with one message), and what the store holds is each
// row's record.
TEST_F(WritePass, ManyRowsAreStoredEachWithItsOwnRecordAndAnswer)
{
    constexpr int kRows = 300;
    setUpRows(kRows, 0);
    // Rows the judge accepts, each its own (warning reset k % 60).
    auto rowRecord = [](int k) { return SOV_CPU_THRESHOLD {1, 90, 80, 70, k % 60}; };
    for (int k = 1; k <= kRows; ++k)
        keep[static_cast<size_t>(k)] = rowRecord(k);
    putResult = {{137, 0}, {298, 0}};
    EXPECT_FALSE(run());
    EXPECT_EQ(messages, std::vector<std::string> {"STORERR_WRITE_ID"});
    std::vector<std::string> expected = {"cycle 15 3600", "test 1 91 81 71 61"};
    for (int k = 1; k <= kRows; ++k)
        expected.push_back("test " + describe(rowRecord(k)));
    expected.push_back("put 0: 1 91 81 71 61");
    for (int k = 1; k <= kRows; ++k)
        expected.push_back("put " + std::to_string(k) + ": " + describe(rowRecord(k)));
    EXPECT_EQ(calls, expected);
    tree->write("standin/faults", "");
    for (int k : {0, 1, 64, 136, 137, 138, 298, 300}) {
        SCOPED_TRACE(k);
        SOV_CPU_THRESHOLD row {};
        ASSERT_NE(GetCpuThreshold(k, &row), 0);
        // A row whose store was answered failed was not written: it reads
        // as the defaults.
        const SOV_CPU_THRESHOLD want = k == 0               ? SOV_CPU_THRESHOLD {1, 91, 81, 71, 61}
                                       : putResult.count(k) ? SOV_CPU_THRESHOLD {0, 90, 80, 70, 60}
                                                            : rowRecord(k);
        EXPECT_EQ(describe(row), describe(want));
    }
}

TEST(CpuKeepShownRow, TickedTakesTheEntriesAndAnEntryWithNoNumberKeepsItsValue)
{
    SOV_CPU_THRESHOLD kept {0, 90, 80, 70, 60};
    CpuKeepShownRow(kept, true, {.fatalReport = "", .warningReport = "75", .fatalReset = "85", .warningReset = "-3"});
    EXPECT_EQ(kept.enable, 1);
    EXPECT_EQ(kept.fatalReport, 90);
    EXPECT_EQ(kept.fatalReset, 85);
    EXPECT_EQ(kept.warningReport, 75);
    EXPECT_EQ(kept.warningReset, -3);

    kept = {0, 90, 80, 70, 60};
    // "96-5" begins with digits but is not a number as a whole, so 90 stays instead of becoming
    // 96. "-" leaves 70 in the same way.
    CpuKeepShownRow(kept, true,
                    {.fatalReport = "96-5", .warningReport = "-", .fatalReset = "85", .warningReset = "-3"});
    EXPECT_EQ(describe(kept), "1 90 85 70 -3");
}

TEST(CpuKeepShownRow, ClearDropsTheEditsAndKeepsOnlyTheFlag)
{
    SOV_CPU_THRESHOLD kept {1, 90, 80, 70, 60};
    CpuKeepShownRow(kept, false, {.fatalReport = "1", .warningReport = "2", .fatalReset = "", .warningReset = "4"});
    EXPECT_EQ(describe(kept), "0 90 80 70 60");
    // The entries of a kept row come back in slot order.
    CpuEntryTexts shown = CpuEntriesOf({1, 95, 85, -7, 65});
    EXPECT_EQ(shown.fatalReport, "95");
    EXPECT_EQ(shown.fatalReset, "85");
    EXPECT_EQ(shown.warningReport, "-7");
    EXPECT_EQ(shown.warningReset, "65");
}

TEST(CpuChoices, AStoredValueSelectsItsChoice)
{
    struct Case {
        int32_t value;
        int index;
    };
    // Sampling needs an exact match: 7 lies between the choices 6 and 10, yet it selects index 0,
    // as do 0, -10 and 61.
    const Case sampling[] = {{1, 0}, {6, 5}, {10, 6}, {60, 11}, {7, 0}, {0, 0}, {-10, 0}, {61, 0}};
    for (const Case &c : sampling)
        EXPECT_EQ(settings::cpu::SamplingIndex(c.value), c.index) << "sampling " << c.value;
    // Periods round up to the next choice: 61 and 200 both select index 1, the place of 300, and
    // 3601 selects the place of 86400. Values past the largest choice stay on the last index, 5.
    const Case period[] = {{INT32_MIN, 0}, {0, 0},    {60, 0},    {61, 1},    {200, 1},    {300, 1},    {1800, 2},
                           {3600, 3},      {3601, 4}, {86400, 4}, {86401, 5}, {604800, 5}, {999999, 5}, {INT32_MAX, 5}};
    for (const Case &c : period)
        EXPECT_EQ(settings::cpu::PeriodIndex(c.value), c.index) << "period " << c.value;
}

} // namespace
