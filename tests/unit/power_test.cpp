// The shutdown and watchdog models without a screen, fed with the form as
// the panels read it, over the stand-in's settings service in a scratch
// tree: the setting is written into the tree's registry, the stand-in logs
// each service call a store makes, and the fault list answers the calls a
// test chooses.
#include "monsetup/shutdown_ipmi.h"
#include "monsetup/wdt_ipmi.h"
#include "settings/shutdown.h"
#include "settings/watchdog.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace {

namespace shutdown = settings::shutdown;
namespace watchdog = settings::watchdog;
using ShutdownLoad = shutdown::Loaded;
using WdtLoad = watchdog::Loaded;
using Calls = std::vector<std::string>;

// What a press of OK leads to.
enum class OkAnswer {
    Close,         // written, or nothing to write: the panel closes
    TimeoutRange,  // the timeout's range message; the panel stays
    IntervalRange, // the interval's range message; the panel stays
    WriteFailed,   // the area's fixed failure text; the panel stays
};

// OK as the panels run it: the check, then the store, each message noted.
template <class Loaded, class Values>
OkAnswer press(std::optional<settings::Message> (*check)(const Loaded &, const Values &),
               bool (*store)(const Loaded &, const Values &, const settings::Notifier &),
               const std::type_identity_t<Loaded> &loaded, const std::type_identity_t<Values> &values,
               std::vector<settings::Message> *shown = nullptr)
{
    std::vector<settings::Message> messages;
    const settings::Notifier note = [&](const settings::Message &m) { messages.push_back(m); };
    if (auto refusal = check(loaded, values))
        messages.push_back(*refusal);
    else if (store(loaded, values, note))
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

OkAnswer ShutdownOk(const ShutdownLoad &load, const ShutdownForm &form)
{
    return press(shutdown::Check, shutdown::Store, load, ShutdownValues(form));
}
OkAnswer WdtOk(const WdtLoad &load, const WdtForm &form)
{
    return press(watchdog::Check, watchdog::Store, load, WdtValues(form));
}

// The service's action code of a pair of list rows ("at timeout", "then"),
// as standin/README.md lays them out.
constexpr LONG kCodes[2][4] = {{0x00, 0x01, 0x02, 0x03}, {0x20, 0x21, 0x22, 0x23}};
// The service word the service's Get leaves in each record.
constexpr DWORD kShutdownWord = 0x53485554u;
constexpr DWORD kWdtWord = 0x57445420u;

// The calls a store makes, as the stand-in logs them.
std::string setAction(LONG when, LONG after)
{
    return "SetTimeoutAct(" + std::to_string(when) + ", " + std::to_string(after) + ")";
}
std::string storeShutdown(LONG enable, DWORD timeout, LONG when, LONG after)
{
    return "SetAllofShutDown(" + std::to_string(enable) + " " + std::to_string(timeout) + " " +
           std::to_string(kCodes[when][after]) + " " + std::to_string(kShutdownWord) + ")";
}
std::string storeWdt(LONG enable, DWORD interval, DWORD timeout, LONG when, LONG after)
{
    return "SetAllofWDT(" + std::to_string(enable) + " " + std::to_string(interval) + " " + std::to_string(timeout) +
           " " + std::to_string(kCodes[when][after]) + " " + std::to_string(kWdtWord) + ")";
}

DWORD seconds(const char *entry) { return static_cast<DWORD>(std::stoul(entry)); }

std::string describe(const WDTDATA &d)
{
    return std::to_string(d.Enable) + " " + std::to_string(d.Interval) + " " + std::to_string(d.Timeout) + " " +
           std::to_string(d.Action) + " " + std::to_string(d.Reserved);
}

class PowerDecisions : public ::testing::Test {
protected:
    void SetUp() override { fresh(); }

    // A new tree (the old one, gone first, takes SOV_STANDIN_ROOT with it).
    void fresh()
    {
        tree_.reset();
        tree_ = std::make_unique<TempTree>();
    }

    // A stored 32-bit number of the service's key (Shutdown or WDT).
    void store(const std::string &key, const std::string &value, DWORD number)
    {
        tree_->write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/" + key + "/V_" + value,
                     "DWORD   " + std::to_string(number) + "\n");
    }

    // The shutdown setting stored, then loaded as the panel loads it.
    ShutdownLoad shutdownStored(LONG enable, DWORD timeout, LONG action)
    {
        store("SHUTDOWN", "ENABLE", static_cast<DWORD>(enable));
        store("SHUTDOWN", "TIMEOUT", timeout);
        store("SHUTDOWN", "ACTION", static_cast<DWORD>(action));
        return shutdown::Load();
    }
    // On, 600 s, NMI then reset.
    ShutdownLoad shutdownOn() { return shutdownStored(1, 600, kCodes[1][1]); }

    // The watchdog setting stored (interval 30, timeout 120, NMI then
    // reset), then loaded.
    WdtLoad wdtStored(LONG enable = 1, DWORD timeout = 120)
    {
        store("WDT", "ENABLE", static_cast<DWORD>(enable));
        store("WDT", "INTERVAL", 30);
        store("WDT", "TIMEOUT", timeout);
        store("WDT", "ACTION", static_cast<DWORD>(kCodes[1][1]));
        return watchdog::Load();
    }

    // From here on every service call is logged, and these fault lines
    // answer the calls they name.
    void watch(const std::string &faults = "")
    {
        tree_->watchCalls(faults);
        tree_->takeCalls();
    }
    Calls calls() { return tree_->takeCalls(); }

    std::unique_ptr<TempTree> tree_;
};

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
    const ShutdownLoad on = shutdownOn();
    watch();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("entry '") + c.entry + "'");
        EXPECT_EQ(ShutdownOk(on, {true, c.entry, {0, 2}}), c.answer);
        if (c.answer == OkAnswer::Close)
            EXPECT_EQ(calls(), (Calls {setAction(0, 2), storeShutdown(1, seconds(c.entry), 0, 2)}));
        else
            EXPECT_EQ(calls(), Calls {});
    }
}

TEST_F(PowerDecisions, ShutdownStoresWhatTheBoxSays)
{
    struct Case {
        const char *what;
        std::function<ShutdownLoad()> load;
        ShutdownForm form;
        OkAnswer answer;
        Calls calls;
    };
    const Case cases[] = {
        {"marked: new timeout and action, service word intact",
         [&] { return shutdownStored(0, 1200, kCodes[0][2]); },
         {true, "900", {1, 3}},
         OkAnswer::Close,
         {setAction(1, 3), storeShutdown(1, 900, 1, 3)}},
        {"nothing changed still stores",
         [&] { return shutdownOn(); },
         {true, "600", {1, 1}},
         OkAnswer::Close,
         {setAction(1, 1), storeShutdown(1, 600, 1, 1)}},
        {"unmarked after edits: Enable 0, timeout and action as loaded",
         [&] { return shutdownOn(); },
         {false, "42", {0, 3}},
         OkAnswer::Close,
         {storeShutdown(0, 600, 1, 1)}},
        {"unmarked with an entry out of range",
         [&] { return shutdownOn(); },
         {false, "", {0, 0}},
         OkAnswer::Close,
         {storeShutdown(0, 600, 1, 1)}},
        {"failed load: closes without a call",
         [&] {
             tree_->write("standin/faults", "GetAllofShutDown\n");
             return shutdown::Load();
         },
         {false, "0", {0, 0}},
         OkAnswer::Close,
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const ShutdownLoad load = c.load();
        watch();
        EXPECT_EQ(ShutdownOk(load, c.form), c.answer);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(PowerDecisions, AFailedShutdownWriteStaysAndTheNextPressStartsFromTheLoadedRecord)
{
    const ShutdownLoad on = shutdownOn();
    watch("SetAllofShutDown(1 ...):29\n"); // a monitored record fails to be written
    EXPECT_EQ(ShutdownOk(on, {true, "3000", {0, 0}}), OkAnswer::WriteFailed);
    EXPECT_EQ(ShutdownOk(on, {false, "3000", {0, 0}}), OkAnswer::Close);
    EXPECT_EQ(calls(), (Calls {setAction(0, 0), storeShutdown(1, 3000, 0, 0), storeShutdown(0, 600, 1, 1)}));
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
        // Compared in both directions, because the answer must not depend on which record is the
        // saved one.
        EXPECT_EQ(CmpWDTChanged(saved, c.current), c.changed);
        EXPECT_EQ(CmpWDTChanged(c.current, saved), c.changed);
    }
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
    const WdtLoad on = wdtStored();
    watch();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + " / " + c.interval);
        EXPECT_EQ(WdtOk(on, {true, c.timeout, c.interval, {1, 1}}), c.answer);
        if (c.answer == OkAnswer::Close)
            EXPECT_EQ(calls(), (Calls {setAction(1, 1), storeWdt(1, seconds(c.interval), seconds(c.timeout), 1, 1)}));
        else
            EXPECT_EQ(calls(), Calls {});
    }
}

TEST_F(PowerDecisions, WatchdogWritesOnlyWhatChanged)
{
    struct Case {
        const char *what;
        std::function<WdtLoad()> load;
        WdtForm form;
        Calls calls;
    };
    const Case cases[] = {
        {"nothing changed: no write", [&] { return wdtStored(); }, {true, "120", "30", {1, 1}}, {setAction(1, 1)}},
        {"distinct values land in their words",
         [&] { return wdtStored(); },
         {true, "500", "45", {1, 1}},
         {setAction(1, 1), storeWdt(1, 45, 500, 1, 1)}},
        {"unmarked: Enable 0, loaded values, the lists' action",
         [&] { return wdtStored(); },
         {false, "1", "2", {0, 3}},
         {setAction(0, 3), storeWdt(0, 30, 120, 0, 3)}},
        {"off, only a list changed",
         [&] { return wdtStored(0); },
         {false, "120", "30", {0, 1}},
         {setAction(0, 1), storeWdt(0, 30, 120, 0, 1)}},
        {"off and unchanged: no write", [&] { return wdtStored(0); }, {false, "120", "30", {1, 1}}, {setAction(1, 1)}},
        {"failed load: closes without a call",
         [&] {
             tree_->write("standin/faults", "GetAllofWDT\n");
             return watchdog::Load();
         },
         {false, "0", "0", {0, 0}},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        const WdtLoad load = c.load();
        watch();
        EXPECT_EQ(WdtOk(load, c.form), OkAnswer::Close);
        EXPECT_EQ(calls(), c.calls);
    }
}

TEST_F(PowerDecisions, AFailedWatchdogWriteStays)
{
    const WdtLoad on = wdtStored();
    watch("SetAllofWDT(...):87\n");
    EXPECT_EQ(WdtOk(on, {true, "200", "40", {0, 0}}), OkAnswer::WriteFailed);
    EXPECT_EQ(calls(), (Calls {setAction(0, 0), storeWdt(1, 40, 200, 0, 0)}));
}

TEST_F(PowerDecisions, SharedPieces)
{
    // An action code of no pair opens on the second when row and the first after row.
    EXPECT_EQ(settings::power::RowsOfAction(0x77), (power::ActionRows {1, 0}));
    EXPECT_EQ(settings::power::RowsOfAction(kCodes[1][2]), (power::ActionRows {1, 2}));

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

TEST_F(PowerDecisions, LoadsAndTheirLogLines)
{
    ShutdownLoad s = shutdownStored(1, 4294967295u, kCodes[1][2]);
    EXPECT_TRUE(s.loaded);
    EXPECT_EQ(ShutdownTimeoutText(s), "4294967295");
    EXPECT_EQ(s.values.rows, (power::ActionRows {1, 2}));
    store("WDT", "ENABLE", 1);
    store("WDT", "INTERVAL", 45);
    store("WDT", "TIMEOUT", 500);
    store("WDT", "ACTION", static_cast<DWORD>(kCodes[1][1]));
    WdtLoad w = watchdog::Load();
    EXPECT_EQ(WdtTimeoutText(w), "500");
    EXPECT_EQ(WdtIntervalText(w), "45");
    EXPECT_EQ(describe(w.saved), describe(w.record));
    EXPECT_EQ(tree_->log(), "");

    tree_->write("standin/faults", "GetAllofShutDown\nGetAllofWDT\n");
    s = shutdown::Load();
    EXPECT_FALSE(s.loaded);
    EXPECT_EQ(s.record.Enable, 0);
    EXPECT_EQ(ShutdownTimeoutText(s), "0");
    w = watchdog::Load();
    EXPECT_FALSE(w.loaded);
    EXPECT_EQ(w.record.Enable, 0);
    EXPECT_EQ(WdtTimeoutText(w), "0");
    EXPECT_EQ(WdtIntervalText(w), "0");
    const std::string log = tree_->log();
    EXPECT_NE(log.find("level=0x0 shutdown_ipmi:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't get shutdown's settings!"), std::string::npos) << log;
    EXPECT_NE(log.find("level=0x0 wdt_ipmi:"), std::string::npos) << log;
    EXPECT_NE(log.find("Can't get WDT's settings!"), std::string::npos) << log;
}

// A failed Get may leave the record as it likes; none of it is shown.
TEST_F(PowerDecisions, AFailedWatchdogReadShowsNothingOfTheRecord)
{
    store("WDT", "ENABLE", 1);
    store("WDT", "TIMEOUT", 500);
    store("WDT", "INTERVAL", 45);
    tree_->write("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/WDT/V_ACTION", "DWORD   x\n");
    const WdtLoad w = watchdog::Load();
    EXPECT_FALSE(w.loaded);
    EXPECT_EQ(w.record.Enable, 0);
    EXPECT_EQ(w.values, watchdog::Values {});
}

// The messages themselves: the range refusals name their bounds and buffers,
// and a failed write is the area's fixed text under its title.
TEST_F(PowerDecisions, TheMessagesOfARefusalAndOfAFailedWrite)
{
    struct Case {
        const char *what;
        const char *faults; // the answer of the store
        std::function<OkAnswer(std::vector<settings::Message> *)> run;
        settings::Message expected;
    };
    const Case cases[] = {
        {"shutdown timeout", "",
         [&](std::vector<settings::Message> *shown) {
             return press(shutdown::Check, shutdown::Store, shutdownOn(), shutdown::Values {true, 299, {0, 0}}, shown);
         },
         settings::Range("TITTLE_SHUTDOWN_ID", "SDERR_RANGE_ID", 300, 6000, 80)},
        {"watchdog timeout", "",
         [&](std::vector<settings::Message> *shown) {
             return press(watchdog::Check, watchdog::Store, wdtStored(), watchdog::Values {true, 601, 20, {0, 0}},
                          shown);
         },
         settings::Range("TITTLE_WDT_ID", "WDTERR_TRANGE_ID", 90, 600, 160)},
        {"watchdog interval", "",
         [&](std::vector<settings::Message> *shown) {
             return press(watchdog::Check, watchdog::Store, wdtStored(), watchdog::Values {true, 600, 61, {0, 0}},
                          shown);
         },
         settings::Range("TITTLE_WDT_ID", "WDTERR_IRANGE_ID", 30, 60, 160)},
        {"shutdown write", "SetAllofShutDown(...):1\n",
         [&](std::vector<settings::Message> *shown) {
             return press(shutdown::Check, shutdown::Store, shutdownOn(), shutdown::Values {true, 300, {0, 0}}, shown);
         },
         settings::power::WriteFailed("TITTLE_SHUTDOWN_ID", "Can't set shutdown's settings !")},
        {"watchdog write", "SetAllofWDT(...):-1\n",
         [&](std::vector<settings::Message> *shown) {
             return press(watchdog::Check, watchdog::Store, wdtStored(), watchdog::Values {true, 90, 60, {0, 0}},
                          shown);
         },
         settings::power::WriteFailed("TITTLE_WDT_ID", "Can't set WDT's settings !")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fresh();
        tree_->write("standin/faults", c.faults);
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
    const ShutdownLoad shutdownLoaded = shutdownOn();
    const WdtLoad wdtLoaded = wdtStored();
    watch();
    std::vector<settings::Message> shown;
    auto note = [&](const settings::Message &m) { shown.push_back(m); };
    EXPECT_FALSE(shutdown::Store(shutdownLoaded, {true, 6001, {1, 1}}, note));
    EXPECT_FALSE(watchdog::Store(wdtLoaded, {true, 600, 29, {1, 1}}, note));
    EXPECT_EQ(calls(), Calls {});
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].textId, "SDERR_RANGE_ID");
    EXPECT_EQ(shown[1].textId, "WDTERR_IRANGE_ID");
}

TEST_F(PowerDecisions, ChangesNameTheFieldsThatDiffer)
{
    using Keys = std::vector<std::string>;
    const ShutdownLoad on = shutdownOn();
    const shutdown::Values s = on.values; // on, 600, rows 1 1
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
        EXPECT_EQ(shutdown::Changes(on, c.edited), c.keys);

    const WdtLoad w = wdtStored(); // on, timeout 120, interval 30, rows 1 1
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
