// The shutdown and watchdog models without a screen, fed with the form as
// the panels read it. The store's service calls are passed in; the fakes here
// record every call and answer as each test chooses.
#include "monsetup/shutdown_ipmi.h"
#include "monsetup/wdt_ipmi.h"
#include "settings/shutdown.h"
#include "settings/watchdog.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace shutdown = settings::shutdown;
namespace watchdog = settings::watchdog;
using ShutdownLoad = shutdown::Loaded;
using WdtLoad = watchdog::Loaded;

// What a press of OK leads to.
enum class OkAnswer {
    Close,         // written, or nothing to write: the panel closes
    TimeoutRange,  // the timeout's range message; the panel stays
    IntervalRange, // the interval's range message; the panel stays
    WriteFailed,   // the area's fixed failure text; the panel stays
};

// OK as the panels run it: the check, then the store, each message noted.
template <class Loaded, class Values, class Calls>
OkAnswer press(std::optional<settings::Message> (*check)(const Loaded &, const Values &),
               bool (*store)(const Loaded &, const Values &, const settings::Notifier &, const Calls &),
               const std::type_identity_t<Loaded> &loaded, const std::type_identity_t<Values> &values,
               const std::type_identity_t<Calls> &calls, std::vector<settings::Message> *shown = nullptr)
{
    std::vector<settings::Message> messages;
    const settings::Notifier note = [&](const settings::Message &m) { messages.push_back(m); };
    if (auto refusal = check(loaded, values))
        messages.push_back(*refusal);
    else if (store(loaded, values, note, calls))
        return OkAnswer::Close;
    if (shown != nullptr)
        *shown = messages;
    EXPECT_EQ(messages.size(), 1u);
    if (messages.empty())
        return OkAnswer::Close;
    const std::string &id = messages[0].textId;
    if (id.empty())
        return OkAnswer::WriteFailed;
    return id == "WDTERR_IRANGE_ID" ? OkAnswer::IntervalRange : OkAnswer::TimeoutRange;
}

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

const shutdown::Calls kShutdownFakes {fakeSetAction, fakeStoreShutdown};
const watchdog::Calls kWdtFakes {fakeSetAction, fakeStoreWdt};

OkAnswer ShutdownOk(const ShutdownLoad &load, const ShutdownForm &form, const shutdown::Calls &calls)
{
    return press(shutdown::Check, shutdown::Store, load, ShutdownValues(form), calls);
}
OkAnswer WdtOk(const WdtLoad &load, const WdtForm &form, const watchdog::Calls &calls)
{
    return press(watchdog::Check, watchdog::Store, load, WdtValues(form), calls);
}

// A loaded setting as Load leaves it, rows from the fake's code.
ShutdownLoad shutdownLoaded(bool loaded, SHUTDOWNDATA record)
{
    ShutdownLoad l {loaded, record, {}};
    if (loaded)
        l.values = {
            record.Enable != 0, static_cast<long>(record.Timeout), {(record.Action / 10) % 10, record.Action % 10}};
    return l;
}

class PowerDecisions : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls.clear();
        g_storeResult = 0;
    }
};

// Loaded: on, 600 s, code 111 (the fake's code of rows 1 and 1), service word 7777.
const ShutdownLoad kShutdownLoaded = shutdownLoaded(true, {1, 600, 111, 7777});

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
    const ShutdownLoad off = shutdownLoaded(true, {0, 1200, 2, 7777});
    const ShutdownLoad failed = shutdownLoaded(false, {0, 0, 0, 0});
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
    return {true, r, r, {enable != 0, 120, 30, {1, 1}}};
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
    const WdtLoad failed {false, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {}};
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
    EXPECT_EQ(settings::power::RowsOfAction(0x77, translateFails), (power::ActionRows {1, 0}));
    EXPECT_EQ(settings::power::RowsOfAction(0x22, translateTo12), (power::ActionRows {1, 2}));

    // The range messages are filled with the bounds and cut to what their
    // buffers hold with the NUL.
    struct Case {
        const settings::power::Bounds &bounds;
        std::string format;
        std::string shown;
    };
    const Case ranges[] = {
        {shutdown::kTimeout, "From %d to %d s.", "From 300 to 6000 s."},
        {shutdown::kTimeout, std::string(100, 'x') + "%d", std::string(79, 'x')},
        {watchdog::kTimeout, "%d..%d", "90..600"},
        {watchdog::kInterval, std::string(200, 'x'), std::string(159, 'x')},
    };
    for (const Case &c : ranges) {
        SCOPED_TRACE(c.format);
        auto refusal = settings::power::OutOfRange(c.bounds, c.bounds.lower - 1);
        ASSERT_TRUE(refusal);
        EXPECT_EQ(settings::MessageText(*refusal, [&](std::string_view) { return c.format; }), c.shown);
        EXPECT_FALSE(settings::power::OutOfRange(c.bounds, c.bounds.upper));
    }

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
    ShutdownLoad s = shutdown::Load(loadShutdown, translateTo12);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(ShutdownTimeoutText(s), "4294967295");
    WdtLoad w = watchdog::Load(loadWdt, translateTo12);
    EXPECT_EQ(WdtTimeoutText(w), "500");
    EXPECT_EQ(WdtIntervalText(w), "45");
    EXPECT_EQ(describe(w.saved), describe(w.record));
    EXPECT_EQ(tree.log(), "");

    s = shutdown::Load(loadFails, translateTo12);
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.record.Enable, 0);
    EXPECT_EQ(ShutdownTimeoutText(s), "0");
    w = watchdog::Load(loadWdtFails, translateTo12);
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

namespace {

// The messages themselves: the range refusals name their bounds and buffers,
// and a failed write is the area's fixed text under its title.
TEST_F(PowerDecisions, TheMessagesOfARefusalAndOfAFailedWrite)
{
    struct Case {
        const char *what;
        OkAnswer (*run)(std::vector<settings::Message> *);
        settings::Message expected;
    };
    const Case cases[] = {
        {"shutdown timeout",
         [](std::vector<settings::Message> *shown) {
             return press(shutdown::Check, shutdown::Store, kShutdownLoaded, shutdown::Values {true, 299, {0, 0}},
                          kShutdownFakes, shown);
         },
         settings::Range("TITTLE_SHUTDOWN_ID", "SDERR_RANGE_ID", 300, 6000, 80)},
        {"watchdog timeout",
         [](std::vector<settings::Message> *shown) {
             return press(watchdog::Check, watchdog::Store, wdtLoaded(), watchdog::Values {true, 601, 20, {0, 0}},
                          kWdtFakes, shown);
         },
         settings::Range("TITTLE_WDT_ID", "WDTERR_TRANGE_ID", 90, 600, 160)},
        {"watchdog interval",
         [](std::vector<settings::Message> *shown) {
             return press(watchdog::Check, watchdog::Store, wdtLoaded(), watchdog::Values {true, 600, 61, {0, 0}},
                          kWdtFakes, shown);
         },
         settings::Range("TITTLE_WDT_ID", "WDTERR_IRANGE_ID", 30, 60, 160)},
        {"shutdown write",
         [](std::vector<settings::Message> *shown) {
             g_storeResult = 1;
             return press(shutdown::Check, shutdown::Store, kShutdownLoaded, shutdown::Values {true, 300, {0, 0}},
                          kShutdownFakes, shown);
         },
         settings::power::WriteFailed("TITTLE_SHUTDOWN_ID", "Can't set shutdown's settings !")},
        {"watchdog write",
         [](std::vector<settings::Message> *shown) {
             g_storeResult = -1;
             return press(watchdog::Check, watchdog::Store, wdtLoaded(), watchdog::Values {true, 90, 60, {0, 0}},
                          kWdtFakes, shown);
         },
         settings::power::WriteFailed("TITTLE_WDT_ID", "Can't set WDT's settings !")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        g_storeResult = 0;
        std::vector<settings::Message> shown;
        EXPECT_NE(c.run(&shown), OkAnswer::Close);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0], c.expected);
    }
    const settings::Message failed = settings::power::WriteFailed("TITTLE_WDT_ID", "Can't set WDT's settings !");
    EXPECT_EQ(failed.textId, "");
    EXPECT_EQ(settings::MessageText(failed, [](std::string_view) { return std::string("catalogue"); }),
              "Can't set WDT's settings !");
}

// A store on its own refuses what the check refuses, before any call.
TEST_F(PowerDecisions, AStoreOnItsOwnChecksFirst)
{
    std::vector<settings::Message> shown;
    auto note = [&](const settings::Message &m) { shown.push_back(m); };
    EXPECT_FALSE(shutdown::Store(kShutdownLoaded, {true, 6001, {1, 1}}, note, kShutdownFakes));
    EXPECT_FALSE(watchdog::Store(wdtLoaded(), {true, 600, 29, {1, 1}}, note, kWdtFakes));
    EXPECT_TRUE(g_calls.empty());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].textId, "SDERR_RANGE_ID");
    EXPECT_EQ(shown[1].textId, "WDTERR_IRANGE_ID");
}

TEST_F(PowerDecisions, ChangesNameTheFieldsThatDiffer)
{
    using Keys = std::vector<std::string>;
    const shutdown::Values s = kShutdownLoaded.values; // on, 600, rows 1 1
    struct ShutdownCase {
        shutdown::Values edited;
        Keys keys;
    };
    const ShutdownCase shutdownCases[] = {
        {s, {}},
        {{false, 600, {1, 1}}, {"monitor"}},
        {{true, 601, {1, 1}}, {"timeout"}},
        {{true, 600, {0, 1}}, {"at_timeout"}},
        {{true, 300, {0, 3}}, {"timeout", "at_timeout", "then"}},
        // Not monitored, the timeout and the action are not stored.
        {{false, 300, {0, 3}}, {"monitor"}},
    };
    for (const ShutdownCase &c : shutdownCases)
        EXPECT_EQ(shutdown::Changes(kShutdownLoaded, c.edited), c.keys);

    const WdtLoad w = wdtLoaded(); // on, timeout 120, interval 30, rows 1 1
    struct WdtCase {
        watchdog::Values edited;
        Keys keys;
    };
    const WdtCase wdtCases[] = {
        {w.values, {}},
        {{true, 120, 31, {1, 1}}, {"interval"}},
        {{true, 30, 120, {1, 2}}, {"timeout", "interval", "then"}},
        {{false, 120, 30, {0, 0}}, {"monitor", "at_timeout", "then"}},
        // Not monitored, the timeout and the interval are not stored.
        {{false, 90, 60, {1, 1}}, {"monitor"}},
    };
    for (const WdtCase &c : wdtCases)
        EXPECT_EQ(watchdog::Changes(w, c.edited), c.keys);
}

} // namespace
