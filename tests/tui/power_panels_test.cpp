// The shutdown and watchdog timer panels as an administrator uses them:
// SOVmonsetup in a pseudo-terminal over a sandboxed agent tree, checked on the
// screen and in the registry store afterwards.
#include "tests/tui/power_screen.h"

#include <gtest/gtest.h>

namespace {

using namespace power_screen;

// The action codes of the stand-in (standin/README.md): NMI 0x20, then
// 0 none, 1 reset, 2 power off, 3 power cycle.

TEST(ShutdownPanel, TheTimeoutMustBeWithinItsRangeAndNothingIsWrittenUntilItIs)
{
    Sandbox box;
    PowerScreen s(box, kShutdown);
    ASSERT_TRUE(s.open());
    // On a new tree the box is clear and the timeout entry disabled, so it has to be marked before
    // anything can be typed.
    ASSERT_TRUE(s.toggle("*"));
    const std::string range = "The timeout must be from 300 to 6000 seconds.";
    ASSERT_EQ(text("SDERR_RANGE_ID"), "The timeout must be from %d to %d seconds.");
    // One below the lower limit, one above the upper limit, nothing at all, and a negative number.
    // All four go through the same open panel, which shows that a refusal leaves it usable.
    for (const char *typed : {"299", "6001", "", "-5"}) {
        SCOPED_TRACE(std::string("typed '") + typed + "'");
        ASSERT_TRUE(s.type(kTimeout, typed));
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(range));
        EXPECT_TRUE(s.panelShown());
        EXPECT_EQ(s.entry(kTimeout), typed);
        // The words are Enable, Timeout and Action. All three must be absent, so a refused timeout
        // does not let the other two through.
        EXPECT_EQ(storedSetting(box, kShutdown), "absent absent absent");
    }
    ASSERT_TRUE(s.type(kTimeout, "300"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // Both limits are inclusive: 300 is stored here and 6000 below. The action 2 is the default of
    // a new tree, no NMI and then power off.
    EXPECT_EQ(storedSetting(box, kShutdown), "1 300 2");

    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.mark(), "*");
    EXPECT_EQ(s.entry(kTimeout), "300");
    ASSERT_TRUE(s.type(kTimeout, "6000"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSetting(box, kShutdown), "1 6000 2");
}

TEST(ShutdownPanel, MarkingTheBoxStoresTheNewTimeoutAndActionWithTheServiceWordIntact)
{
    Sandbox box;
    PowerScreen s(box, kShutdown);
    ASSERT_TRUE(s.open());
    // A new tree: off, 1200 s, nothing then power off.
    EXPECT_EQ(s.mark(), " ");
    EXPECT_EQ(s.entry(kTimeout), "1200");
    EXPECT_TRUE(s.entryDisabled(kTimeout));
    EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION1_ID"));
    EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION3_ID"));
    ASSERT_TRUE(s.toggle("*"));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return !s.entryDisabled(kTimeout); }, "entry enabled"));
    ASSERT_TRUE(s.type(kTimeout, "900"));
    // The number is how many rows to move from the current one, here one down; a negative number
    // moves up.
    ASSERT_TRUE(s.choose(kWhen, 1, "SHUTDOWN_WACTION2_ID"));
    ASSERT_TRUE(s.choose(kAfter, 1, "SHUTDOWN_AACTION4_ID"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The stand-in refuses a record whose service word came back changed.
    EXPECT_EQ(storedSetting(box, kShutdown), "1 900 35");
    EXPECT_NE(box.log().find("shutdown settings stored: Enable 1, Timeout 900, Action 35"), std::string::npos)
        << box.log();

    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.mark(), "*");
    EXPECT_EQ(s.entry(kTimeout), "900");
    EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION2_ID"));
    EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION4_ID"));
}

TEST(ShutdownPanel, UnmarkingTheBoxStoresEnableZeroWithTheLoadedTimeoutAndAction)
{
    Sandbox box;
    store(box, kShutdown, "Enable", "1");
    store(box, kShutdown, "Timeout", "900");
    // 33 is 32 + 1, NMI and then reset. The after list's labels are numbered from 1 and the codes
    // from 0, so code 1 shows SHUTDOWN_AACTION2_ID.
    store(box, kShutdown, "Action", "33");
    PowerScreen s(box, kShutdown);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.mark(), "*");
    EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION2_ID"));
    EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION2_ID"));
    // The edits come before the box is cleared, because clearing it disables the entry. 4000 is
    // within the range, so the range check cannot be what keeps it out of the store.
    ASSERT_TRUE(s.type(kTimeout, "4000"));
    ASSERT_TRUE(s.choose(kWhen, -1, "SHUTDOWN_WACTION1_ID"));
    ASSERT_TRUE(s.choose(kAfter, 2, "SHUTDOWN_AACTION4_ID"));
    ASSERT_TRUE(s.toggle(" "));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.entryDisabled(kTimeout); }, "entry disabled"));
    EXPECT_EQ(s.entry(kTimeout), "4000");
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // Only Enable follows the screen. The entry still shows 4000 and the lists now stand for 3,
    // but the loaded 900 and 33 are written back.
    EXPECT_EQ(storedSetting(box, kShutdown), "0 900 33");
}

TEST(ShutdownPanel, OkWithNothingChangedStillWrites)
{
    Sandbox box;
    PowerScreen s(box, kShutdown);
    ASSERT_TRUE(s.open());
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The store was empty before, so the presence of the default values proves the write. The
    // watchdog panel behaves differently, as the next test shows.
    EXPECT_EQ(storedSetting(box, kShutdown), "0 1200 2");
}

TEST(WatchdogPanel, OkWithNothingChangedDoesNotWrite)
{
    struct Case {
        const char *what;
        bool stored;
    };
    for (Case c : {Case {"defaults of a new tree", false}, Case {"a stored setting that is on", true}}) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        if (c.stored) {
            store(box, kWatchdog, "Enable", "1");
            store(box, kWatchdog, "Interval", "40");
            store(box, kWatchdog, "Timeout", "300");
            store(box, kWatchdog, "Action", "34");
        }
        PowerScreen s(box, kWatchdog);
        ASSERT_TRUE(s.open());
        s.press(kOk);
        ASSERT_TRUE(s.closed());
        // The watchdog's words are Enable, Interval, Timeout and Action, with the interval before
        // the timeout.
        EXPECT_EQ(storedSetting(box, kWatchdog), c.stored ? "1 40 300 34" : "absent absent absent absent");
        // Writing the same values back would leave the store looking the same, so the log is what
        // tells an unneeded write from none.
        EXPECT_EQ(box.log().find("watchdog settings stored"), std::string::npos) << box.log();
    }
}

TEST(WatchdogPanel, BothEntriesAreJudgedTheTimeoutFirst)
{
    const std::string timeoutRange = "The timeout must be from 90 to 600 seconds.";
    const std::string intervalRange = "The update interval must be from 30 to 60 seconds.";
    struct Case {
        const char *timeout;
        const char *interval;
        // Refers to one of the two strings above, which outlive the table.
        const std::string &message;
    };
    // 300 and 45 are valid, so in every row but the last just one entry is wrong and the message
    // shows which one was judged. In the last row both are wrong and the timeout's message must
    // win.
    const Case cases[] = {
        {"89", "45", timeoutRange},   {"601", "45", timeoutRange}, {"300", "29", intervalRange},
        {"300", "61", intervalRange}, {"", "45", timeoutRange},    {"300", "", intervalRange},
        {"-90", "45", timeoutRange},  {"5", "500", timeoutRange}, // both wrong: only the timeout's message
    };
    Sandbox box;
    PowerScreen s(box, kWatchdog);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.toggle("*"));
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.timeout) + " / " + c.interval);
        ASSERT_TRUE(s.type(kTimeout, c.timeout));
        ASSERT_TRUE(s.type(kInterval, c.interval));
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(c.message));
        // One message per press, and the panel runs on.
        EXPECT_FALSE(s.t->contains(timeoutRange));
        EXPECT_FALSE(s.t->contains(intervalRange));
        EXPECT_TRUE(s.panelShown());
        EXPECT_EQ(storedSetting(box, kWatchdog), "absent absent absent absent");
    }
    ASSERT_TRUE(s.type(kTimeout, "90"));
    ASSERT_TRUE(s.type(kInterval, "30"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The interval comes first: 30 and 90 are the lower limits of their own ranges, and 60 and 600
    // below are the upper ones. The action 1 is the watchdog's default, a reset without NMI.
    EXPECT_EQ(storedSetting(box, kWatchdog), "1 30 90 1");

    ASSERT_TRUE(s.reopen());
    ASSERT_TRUE(s.type(kTimeout, "600"));
    ASSERT_TRUE(s.type(kInterval, "60"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSetting(box, kWatchdog), "1 60 600 1");
}

TEST(WatchdogPanel, DistinctIntervalAndTimeoutLandInTheirOwnWords)
{
    Sandbox box;
    PowerScreen s(box, kWatchdog);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.entry(kTimeout), "180");
    EXPECT_EQ(s.entry(kInterval), "30");
    ASSERT_TRUE(s.toggle("*"));
    // 500 is no valid interval and 45 no valid timeout, so swapped entries would be refused, and
    // swapped words in the store would show in the checks by name below.
    ASSERT_TRUE(s.type(kTimeout, "500"));
    ASSERT_TRUE(s.type(kInterval, "45"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, kWatchdog, "Timeout"), "500");
    EXPECT_EQ(stored(box, kWatchdog, "Interval"), "45");
    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.entry(kTimeout), "500");
    EXPECT_EQ(s.entry(kInterval), "45");
}

TEST(WatchdogPanel, UnmarkedWithOnlyAListChangedWritesEnableZeroAndTheNewAction)
{
    struct Case {
        const char *what;
        bool wasOn;
    };
    for (Case c : {Case {"off from the start", false}, Case {"unmarked after edits", true}}) {
        SCOPED_TRACE(c.what);
        Sandbox box;
        store(box, kWatchdog, "Enable", c.wasOn ? "1" : "0");
        store(box, kWatchdog, "Interval", "40");
        // No action is stored, so the panel opens on the default 1, reset. Moving the after list
        // one row down gives 2, power off.
        store(box, kWatchdog, "Timeout", "300");
        PowerScreen s(box, kWatchdog);
        ASSERT_TRUE(s.open());
        if (c.wasOn) {
            // Both values are in range but differ from the stored ones. Once the box is cleared
            // they must be dropped, leaving 300 and 40.
            ASSERT_TRUE(s.type(kTimeout, "100"));
            ASSERT_TRUE(s.type(kInterval, "50"));
            ASSERT_TRUE(s.toggle(" "));
        }
        ASSERT_TRUE(s.choose(kAfter, 1, "SHUTDOWN_AACTION3_ID"));
        s.press(kOk);
        ASSERT_TRUE(s.closed());
        // Unlike the shutdown panel, the watchdog takes the action from the lists even when the
        // box is clear, while interval and timeout remain as loaded.
        EXPECT_EQ(storedSetting(box, kWatchdog), "0 40 300 2");
    }
}

TEST(PowerPanels, AnUnknownStoredActionOpensOnTheFallbackRows)
{
    struct Case {
        const Panel &panel;
        const char *stored; // after OK with the box unmarked
    };
    // The shutdown panel keeps the loaded code; the watchdog takes the rows shown.
    for (const Case &c : {Case {kShutdown, "0 1200 119"}, Case {kWatchdog, "0 30 180 32"}}) {
        SCOPED_TRACE(c.panel.name);
        Sandbox box;
        store(box, c.panel, "Action", "119");
        PowerScreen s(box, c.panel);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION2_ID"));
        EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION1_ID"));
        s.press(kOk);
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(storedSetting(box, c.panel), c.stored);
    }
}

TEST(PowerPanels, AFailedLoadOpensDisabledAndOkClosesWithoutWriting)
{
    for (const Panel *p : {&kShutdown, &kWatchdog}) {
        SCOPED_TRACE(p->name);
        Sandbox box;
        // The fault is in place before the console starts, so the panel's first load already
        // fails.
        box.writeFile("standin/faults", std::string(p->loadFault) + "\n");
        PowerScreen s(box, *p);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.mark(), " ");
        EXPECT_TRUE(s.boxDisabled());
        // The shutdown panel has no interval entry, so that field is skipped for it.
        for (Field f : {kTimeout, kInterval}) {
            if (f == kInterval && !p->hasInterval)
                continue;
            // A failed load shows 0 and not the defaults of a new tree, 1200 or 180, so the two
            // cases can be told apart on the screen.
            EXPECT_EQ(s.entry(f), "0") << f;
            EXPECT_TRUE(s.entryDisabled(f)) << f;
        }
        EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION1_ID"));
        EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION1_ID"));
        // Each list holds its first row only. The focus starts on the when
        // list; keys are handled in order, so once the focus has moved on, the
        // Down before it has been handled.
        s.t->send(keys::Down);
        ASSERT_TRUE(s.focus(kAfter));
        EXPECT_EQ(s.list(kWhen), text("SHUTDOWN_WACTION1_ID"));
        s.t->send(keys::Down);
        ASSERT_TRUE(s.focus(kOk));
        EXPECT_EQ(s.list(kAfter), text("SHUTDOWN_AACTION1_ID"));
        s.t->send(keys::Enter);
        ASSERT_TRUE(s.closed());
        // The whole directory must be missing, which is stricter than looking for absent values:
        // OK on a failed load must not store the zeros on the screen.
        EXPECT_FALSE(box.exists(p->directory));
        EXPECT_NE(box.log().find(p->loadLog), std::string::npos) << box.log();
    }
}

TEST(PowerPanels, AFailedWriteShowsTheFixedTextAndThePanelStays)
{
    for (const Panel *p : {&kShutdown, &kWatchdog}) {
        SCOPED_TRACE(p->name);
        Sandbox box;
        box.writeFile("standin/faults", std::string(p->storeFault) + "\n");
        PowerScreen s(box, *p);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.toggle("*"));
        // The default timeout and interval are within their ranges, so OK passes the checks and
        // gets as far as the failing store.
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(p->writeFailed));
        EXPECT_TRUE(s.panelShown());
        EXPECT_EQ(s.mark(), "*");
        // A further OK tries again: once the store works, it closes the panel.
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(p->writeFailed));
        // The fault is lifted while the console is running, so the next OK goes through the same
        // open panel and its kept settings.
        box.writeFile("standin/faults", "");
        s.press(kOk);
        ASSERT_TRUE(s.closed());
        // Enable 1 shows that the mark set before the failures is what finally reached the store.
        EXPECT_EQ(stored(box, *p, "Enable"), "1");
    }
}

TEST(PowerPanels, CancelAndCtrlOLeaveWithoutWriting)
{
    for (const Panel *p : {&kShutdown, &kWatchdog}) {
        for (bool cancel : {true, false}) {
            SCOPED_TRACE(std::string(p->name) + (cancel ? ": Cancel" : ": Ctrl-O"));
            Sandbox box;
            PowerScreen s(box, *p);
            ASSERT_TRUE(s.open());
            ASSERT_TRUE(s.toggle("*"));
            // The box is marked and a list is changed, so there is something to write in both
            // panels, including the watchdog, which skips the write when nothing has changed.
            ASSERT_TRUE(s.choose(kWhen, 1, "SHUTDOWN_WACTION2_ID"));
            if (cancel)
                s.press(kCancel);
            else
                s.t->send(keys::CtrlO);
            ASSERT_TRUE(s.closed());
            EXPECT_FALSE(box.exists(p->directory));
        }
    }
}

} // namespace
