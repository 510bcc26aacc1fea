// The shutdown and watchdog panels' decisions without a screen. OK's service
// calls are passed in; the fakes here record every call and answer as each
// test chooses.
#include "shutdown_ipmi.h"
#include "temp_tree.h"
#include "wdt_ipmi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using power::OkAnswer;

std::vector<std::string> g_calls;
int g_storeResult = 0;

std::string describe(const SHUTDOWNDATA &d)
{
    return std::to_string(d.Enable) + " " + std::to_string(d.Timeout) + " " + std::to_string(d.Action) + " " +
           std::to_string(d.Reserved);
}
std::string describe(const WDTDATA &d)
{
    return std::to_string(d.Enable) + " " + std::to_string(d.Interval) + " " + std::to_string(d.Timeout) + " " +
           std::to_string(d.Action) + " " + std::to_string(d.Reserved);
}

// A code the fake makes of the pair: 1wa.
int fakeSetAction(LONG when, LONG after, LONG *action)
{
    g_calls.push_back("action " + std::to_string(when) + " " + std::to_string(after));
    *action = 100 + when * 10 + after;
    return 1;
}
int fakeStoreShutdown(SHUTDOWNDATA *d)
{
    g_calls.push_back("store " + describe(*d));
    return g_storeResult;
}
int fakeStoreWdt(WDTDATA *d)
{
    g_calls.push_back("store " + describe(*d));
    return g_storeResult;
}

const ShutdownCalls kShutdownFakes {fakeSetAction, fakeStoreShutdown};
const WdtCalls kWdtFakes {fakeSetAction, fakeStoreWdt};

class PowerDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_storeResult = 0;
    }
};

// Loaded: on, 600 s, code 111 (the fake's code of rows 1 and 1), service word 7777.
const ShutdownLoad kShutdownLoaded {true, {1, 600, 111, 7777}};

TEST_F(PowerDecisions, ShutdownTimeoutBoundsAndEntriesThatHoldNoNumber)
{
    struct Case {
        const char *entry;
        OkAnswer answer;
    };
    const Case cases[] = {
        {"300", OkAnswer::Close},
        {"6000", OkAnswer::Close},
        {"299", OkAnswer::TimeoutRange},
        {"6001", OkAnswer::TimeoutRange},
        {"", OkAnswer::TimeoutRange},
        {"-5", OkAnswer::TimeoutRange},
        {"1-2", OkAnswer::TimeoutRange},
        {"-", OkAnswer::TimeoutRange},
        {"4294967596", OkAnswer::TimeoutRange}, // 300 past 2^32: no wrap into the range
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("entry '") + c.entry + "'");
        g_calls.clear();
        EXPECT_EQ(ShutdownOk(kShutdownLoaded, {true, c.entry, {0, 2}}, kShutdownFakes), c.answer);
        if (c.answer == OkAnswer::Close)
            EXPECT_EQ(g_calls,
                      (std::vector<std::string> {"action 0 2", "store 1 " + std::string(c.entry) + " 102 7777"}));
        else
            EXPECT_TRUE(g_calls.empty());
    }
}

TEST_F(PowerDecisions, ShutdownStoresWhatTheBoxSays)
{
    struct Case {
        const char *what;
        ShutdownLoad load;
        ShutdownForm form;
        OkAnswer answer;
        std::vector<std::string> calls;
    };
    const ShutdownLoad off {true, {0, 1200, 2, 7777}};
    const ShutdownLoad failed {false, {0, 0, 0, 0}};
    const Case cases[] = {
        {"marked: new timeout and action, service word intact",
         off,
         {true, "900", {1, 3}},
         OkAnswer::Close,
         {"action 1 3", "store 1 900 113 7777"}},
        {"nothing changed still stores",
         kShutdownLoaded,
         {true, "600", {1, 1}},
         OkAnswer::Close,
         {"action 1 1", "store 1 600 111 7777"}},
        {"unmarked after edits: Enable 0, timeout and action as loaded",
         kShutdownLoaded,
         {false, "42", {0, 3}},
         OkAnswer::Close,
         {"store 0 600 111 7777"}},
        {"unmarked with an entry out of range",
         kShutdownLoaded,
         {false, "", {0, 0}},
         OkAnswer::Close,
         {"store 0 600 111 7777"}},
        {"failed load: closes without a call", failed, {false, "0", {0, 0}}, OkAnswer::Close, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        EXPECT_EQ(ShutdownOk(c.load, c.form, kShutdownFakes), c.answer);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(PowerDecisions, AFailedShutdownWriteStaysAndTheNextPressStartsFromTheLoadedRecord)
{
    g_storeResult = 29;
    EXPECT_EQ(ShutdownOk(kShutdownLoaded, {true, "3000", {0, 0}}, kShutdownFakes), OkAnswer::WriteFailed);
    g_storeResult = 0;
    EXPECT_EQ(ShutdownOk(kShutdownLoaded, {false, "3000", {0, 0}}, kShutdownFakes), OkAnswer::Close);
    EXPECT_EQ(g_calls, (std::vector<std::string> {"action 0 0", "store 1 3000 100 7777", "store 0 600 111 7777"}));
}

TEST_F(PowerDecisions, CmpWDTChangedSeesWordsOneToFourOnly)
{
    const WDTDATA saved {1, 30, 120, 0x21, 555};
    struct Case {
        const char *what;
        WDTDATA current;
        int changed;
    };
    const Case cases[] = {
        {"equal", saved, 0},
        {"Enable", {0, 30, 120, 0x21, 555}, 1},
        {"Interval", {1, 31, 120, 0x21, 555}, 1},
        {"Timeout", {1, 30, 121, 0x21, 555}, 1},
        {"Action", {1, 30, 120, 0x20, 555}, 1},
        {"only the service word", {1, 30, 120, 0x21, 556}, 0},
        {"Interval and Timeout swapped", {1, 120, 30, 0x21, 555}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(CmpWDTChanged(saved, c.current), c.changed);
        EXPECT_EQ(CmpWDTChanged(c.current, saved), c.changed);
    }
}

// Loaded: on, interval 30, timeout 120, code 111, service word 4444; the
// saved copy is the same.
WdtLoad wdtLoaded(LONG enable = 1)
{
    WDTDATA r {enable, 30, 120, 111, 4444};
    return {true, r, r};
}

TEST_F(PowerDecisions, WatchdogBoundsOnBothEntriesTimeoutFirst)
{
    struct Case {
        const char *timeout;
        const char *interval;
        OkAnswer answer;
    };
    const Case cases[] = {
        {"90", "30", OkAnswer::Close},          {"600", "60", OkAnswer::Close},
        {"89", "45", OkAnswer::TimeoutRange},   {"601", "45", OkAnswer::TimeoutRange},
        {"300", "29", OkAnswer::IntervalRange}, {"300", "61", OkAnswer::IntervalRange},
        {"", "45", OkAnswer::TimeoutRange},     {"300", "", OkAnswer::IntervalRange},
        {"-90", "45", OkAnswer::TimeoutRange},  {"5", "500", OkAnswer::TimeoutRange}, // both wrong
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + " / " + c.interval);
        g_calls.clear();
        EXPECT_EQ(WdtOk(wdtLoaded(), {true, c.timeout, c.interval, {1, 1}}, kWdtFakes), c.answer);
        if (c.answer == OkAnswer::Close)
            EXPECT_EQ(g_calls, (std::vector<std::string> {"action 1 1", "store 1 " + std::string(c.interval) + " " +
                                                                            c.timeout + " 111 4444"}));
        else
            EXPECT_TRUE(g_calls.empty());
    }
}

TEST_F(PowerDecisions, WatchdogWritesOnlyWhatChanged)
{
    struct Case {
        const char *what;
        WdtLoad load;
        WdtForm form;
        std::vector<std::string> calls;
    };
    const WdtLoad failed {false, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}};
    const Case cases[] = {
        {"nothing changed: no write", wdtLoaded(), {true, "120", "30", {1, 1}}, {"action 1 1"}},
        {"distinct values land in their words",
         wdtLoaded(),
         {true, "500", "45", {1, 1}},
         {"action 1 1", "store 1 45 500 111 4444"}},
        {"unmarked: Enable 0, loaded values, the lists' action",
         wdtLoaded(),
         {false, "1", "2", {0, 3}},
         {"action 0 3", "store 0 30 120 103 4444"}},
        {"off, only a list changed",
         wdtLoaded(0),
         {false, "120", "30", {0, 1}},
         {"action 0 1", "store 0 30 120 101 4444"}},
        {"off and unchanged: no write", wdtLoaded(0), {false, "120", "30", {1, 1}}, {"action 1 1"}},
        {"failed load: closes without a call", failed, {false, "0", "0", {0, 0}}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_calls.clear();
        EXPECT_EQ(WdtOk(c.load, c.form, kWdtFakes), OkAnswer::Close);
        EXPECT_EQ(g_calls, c.calls);
    }
}

TEST_F(PowerDecisions, AFailedWatchdogWriteStays)
{
    g_storeResult = 87;
    EXPECT_EQ(WdtOk(wdtLoaded(), {true, "200", "40", {0, 0}}, kWdtFakes), OkAnswer::WriteFailed);
    EXPECT_EQ(g_calls, (std::vector<std::string> {"action 0 0", "store 1 40 200 100 4444"}));
}

int translateFails(LONG *, LONG *, LONG) { return 0; }
int translateTo12(LONG *when, LONG *after, LONG)
{
    *when = 1;
    *after = 2;
    return 1;
}

TEST_F(PowerDecisions, SharedPieces)
{
    // An action code of no pair opens on the second when row and the first after row.
    EXPECT_EQ(power::RowsOfAction(0x77, translateFails), (power::ActionRows {1, 0}));
    EXPECT_EQ(power::RowsOfAction(0x22, translateTo12), (power::ActionRows {1, 2}));

    EXPECT_EQ(power::RangeText("From %d to %d s.", 300, 6000, 80), "From 300 to 6000 s.");
    // Cut to what the buffer holds with its NUL.
    EXPECT_EQ(power::RangeText(std::string(100, 'x') + "%d", 1, 2, 80), std::string(79, 'x'));
    EXPECT_EQ(power::RangeText("%d..%d", 90, 600, 160), "90..600");

    // Shown as the unsigned 32-bit numbers they are.
    EXPECT_EQ(power::ShownSeconds(4294967295u), "4294967295");
    EXPECT_EQ(power::ShownSeconds(2147483648u), "2147483648");
    EXPECT_EQ(power::ShownSeconds(300), "300");
}

int loadFails(SHUTDOWNDATA *) { return 0; }
int loadShutdown(SHUTDOWNDATA *d)
{
    *d = {1, 4294967295u, 0x21, 9};
    return 1;
}
int loadWdtFails(WDTDATA *d)
{
    d->Enable = 1; // whatever a failed call leaves is not shown
    return 0;
}
int loadWdt(WDTDATA *d)
{
    *d = {1, 45, 500, 0x21, 9};
    return 1;
}

TEST_F(PowerDecisions, LoadsAndTheirLogLines)
{
    TempTree tree; // the log goes to the scratch tree
    ShutdownLoad s = LoadShutdown(loadShutdown);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(ShutdownTimeoutText(s), "4294967295");
    WdtLoad w = LoadWdt(loadWdt);
    EXPECT_EQ(WdtTimeoutText(w), "500");
    EXPECT_EQ(WdtIntervalText(w), "45");
    EXPECT_EQ(describe(w.saved), describe(w.record));
    EXPECT_EQ(tree.log(), "");

    s = LoadShutdown(loadFails);
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.record.Enable, 0);
    EXPECT_EQ(ShutdownTimeoutText(s), "0");
    w = LoadWdt(loadWdtFails);
    EXPECT_FALSE(w.loaded);
    EXPECT_EQ(w.record.Enable, 0);
    EXPECT_EQ(WdtTimeoutText(w), "0");
    EXPECT_EQ(WdtIntervalText(w), "0");
    const std::string log = tree.log();
    EXPECT_NE(log.find("level=0x0 shutdown_ipmi:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't get shutdown's settings!"), std::string::npos) << log;
    EXPECT_NE(log.find("level=0x0 wdt_ipmi:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't get WDT's settings!"), std::string::npos) << log;
}

} // namespace
