// The CPU load panel as an administrator uses it: SOVmonsetup in a
// pseudo-terminal over a sandboxed agent tree, checked on the screen and in
// the registry store afterwards.
#include "tests/support/injected_fault.h"
#include "tests/tui/cpu_screen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>
#include <vector>

namespace {

using namespace sovtest;
using namespace cpuscreen;
using console::text;

// Each case seeds the store, opens the panel and presses OK without touching a list. The store
// must then hold what the lists showed, so an odd stored value is replaced by the choice it was
// displayed as.
TEST(CpuPanel, OpensOnTheStoredCycleAndStoresTheChoiceShown)
{
    struct Case {
        const char *sampling;
        const char *period;
        const char *shownSampling;
        const char *shownPeriod;
        const char *storedPeriod;
    };
    // A period between two choices goes up to the longer one: 200 is shown as the second cycle and
    // stored as 300, while 86400 is a choice itself and stays. Sampling has no such rounding here:
    // 7 falls back to 1, and 30 and 60 are kept.
    const Case cases[] = {
        {"7", "200", "1", "CPU_CPUCYCLE2_ID", "300"},        // not a choice; between two periods
        {"30", "86401", "30", "CPU_CPUCYCLE6_ID", "604800"}, // anything above a day is a week
        {"60", "86400", "60", "CPU_CPUCYCLE5_ID", "86400"},
        {"1", "0", "1", "CPU_CPUCYCLE1_ID", "60"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("sampling ") + c.sampling + " period " + c.period);
        // A fresh sandbox for each case, so the values one OK stores cannot seed the next.
        Sandbox box;
        box.setRegistry(kCpuKey, "Sampling", "DWORD", c.sampling);
        box.setRegistry(kCpuKey, "Period", "DWORD", c.period);
        CpuScreen s(box);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.list(kSampling), c.shownSampling);
        EXPECT_EQ(s.list(kPeriod), text(c.shownPeriod));
        EXPECT_EQ(s.list(kCpuRow), "TOTAL");
        s.press(kOk);
        // The store is read only once the panel has gone from the screen; reading right after the
        // key press would race with the console process.
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(stored(box, "", "Sampling"), c.shownSampling);
        EXPECT_EQ(stored(box, "", "Period"), c.storedPeriod);
    }
}

TEST(CpuPanel, TheCheckBoxEnablesAndDisablesTheFourEntries)
{
    const Field entries[] = {kFatalReport, kFatalReset, kWarningReport, kWarningReset};
    Sandbox box;
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_EQ(s.mark(), "*");
    for (Field f : entries)
        EXPECT_TRUE(s.enabled(f)) << f;

    ASSERT_TRUE(s.toggle(" "));
    // The entries are redrawn in several pieces of output, so wait for the first and the last one
    // before the loop reads all four without waiting.
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return !s.enabled(kFatalReport) && !s.enabled(kWarningReset); },
                             "entries disabled"));
    for (Field f : entries)
        EXPECT_FALSE(s.enabled(f)) << f;
    // Tab now skips the disabled entries.
    ASSERT_TRUE(s.focus(kOk));

    ASSERT_TRUE(s.toggle("*"));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.enabled(kFatalReport) && s.enabled(kWarningReset); },
                             "entries enabled"));
    for (Field f : entries)
        EXPECT_TRUE(s.enabled(f)) << f;
    // Disabling the entries must not lose their contents: the defaults are back as soon as the box
    // is ticked.
    EXPECT_EQ(s.entry(kFatalReport), "90");
    EXPECT_EQ(s.entry(kFatalReset), "80");
    EXPECT_EQ(s.entry(kWarningReport), "70");
    EXPECT_EQ(s.entry(kWarningReset), "60");
}

TEST(CpuPanel, EachRowShowsItsOwnSettings)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "3\n");
    // The values are the enable flag, fatal report, fatal reset, warning report and warning reset.
    // Only CPU2 gets stored settings; CPU1 has none and so shows the defaults, not monitored.
    storeRow(box, "CPU2", {"1", "50", "40", "30", "20"});
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.choose(kCpuRow, 1, "CPU1"));
    // The mark, the entries' values and their disabled look arrive in separate
    // pieces of output: wait for all of them before taking the snapshot.
    ASSERT_TRUE(s.t->waitFor(
        [&](const Term &) {
            return s.mark() == " " && !s.enabled(kFatalReport) && !s.enabled(kWarningReset) &&
                   s.entry(kFatalReport) == "90" && s.entry(kWarningReset) == "60";
        },
        "CPU1 not monitored, its entries disabled"));
    // The whole screen with CPU1 shown, kept row by row to compare with the screen after the
    // switch to CPU2.
    std::vector<std::string> before;
    for (int r = 0; r < s.t->rows(); ++r)
        before.push_back(s.t->row(r));
    ASSERT_TRUE(s.choose(kCpuRow, 1, "CPU2"));
    ASSERT_TRUE(s.t->waitFor(
        [&](const Term &) {
            return s.mark() == "*" && s.entry(kFatalReport) == "50" && s.entry(kWarningReset) == "20" &&
                   s.enabled(kFatalReport) && s.enabled(kWarningReset);
        },
        "CPU2 monitored with its thresholds"));
    // The switch redraws the list, the mark and the entries, and nothing else.
    const int changed[] = {s.row(kCpuRow), s.row(kEnable), s.row(kFatalReport), s.row(kWarningReport)};
    for (int r = 0; r < s.t->rows(); ++r) {
        if (std::find(std::begin(changed), std::end(changed), r) != std::end(changed))
            continue;
        EXPECT_EQ(s.t->row(r), before[static_cast<size_t>(r)]) << "row " << r;
    }
    // The check box's row was left out of the loop because its mark changes. Putting the blank
    // mark back must give the earlier row exactly, which shows that nothing else on it was redrawn
    // differently.
    std::string markRow = s.t->row(s.row(kEnable));
    std::string markRowBefore = before[static_cast<size_t>(s.row(kEnable))];
    EXPECT_EQ(markRow.replace(markRow.find("[*]"), 3, "[ ]"), markRowBefore);
    EXPECT_TRUE(s.enabled(kFatalReport));
    EXPECT_EQ(s.entry(kFatalReset), "40");
    EXPECT_EQ(s.entry(kWarningReport), "30");
    EXPECT_EQ(s.entry(kWarningReset), "20");
}

TEST(CpuPanel, ARowSwitchRefillsAnEmptiedEntryAndKeepsTheEdits)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "2\n");
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    // Two edits that must fare differently over the row switch: the emptied entry comes back as
    // 90, the typed 75 stays.
    ASSERT_TRUE(s.type(kFatalReport, ""));
    ASSERT_TRUE(s.type(kWarningReport, "75"));
    ASSERT_TRUE(s.choose(kCpuRow, 1, "CPU1"));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.mark() == " "; }, "CPU1 shown"));
    ASSERT_TRUE(s.choose(kCpuRow, -1, "TOTAL"));
    // The refilled value and the kept edit, once TOTAL's entries are drawn.
    EXPECT_TRUE(s.t->waitFor(
        [&](const Term &) {
            return s.mark() == "*" && s.entry(kFatalReport) == "90" && s.entry(kWarningReport) == "75";
        },
        "TOTAL shown with 90 refilled and 75 kept"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The kept edit reaches the store together with the refilled value: 75 in the warning report's
    // place, 90 in the fatal report's.
    EXPECT_EQ(storedRow(box, "TOTAL"), "1 90 80 75 60");
}

TEST(CpuPanel, ClearingTheBoxDropsTheEditsOfTheRow)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "2\n");
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    // The edit is made while the box is ticked, then the box is cleared. Going to CPU1 and back
    // makes the panel fill the entries again, and 90 instead of 95 shows that the edit was
    // dropped.
    ASSERT_TRUE(s.type(kFatalReport, "95"));
    ASSERT_TRUE(s.toggle(" "));
    // Tab goes on from the check box, so come round to the list again.
    ASSERT_TRUE(s.choose(kCpuRow, 1, "CPU1"));
    ASSERT_TRUE(s.choose(kCpuRow, -1, "TOTAL"));
    EXPECT_TRUE(s.t->waitFor(
        [&](const Term &) { return s.entry(kFatalReport) == "90" && s.mark() == " " && !s.enabled(kFatalReport); },
        "kept value back, box clear, entries disabled"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // The row is stored with flag 0 but still with its full set of thresholds.
    EXPECT_EQ(storedRow(box, "TOTAL"), "0 90 80 70 60");
}

TEST(CpuPanel, OkStoresWhatAReopenShows)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "2\n");
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    // The list opens on 10, the default sampling; four steps up must end on 3.
    ASSERT_TRUE(s.choose(kSampling, -4, "3"));
    ASSERT_TRUE(s.choose(kPeriod, 1, text("CPU_CPUCYCLE3_ID")));
    ASSERT_TRUE(s.type(kFatalReport, "95"));
    ASSERT_TRUE(s.type(kFatalReset, "85"));
    ASSERT_TRUE(s.type(kWarningReport, "75"));
    ASSERT_TRUE(s.type(kWarningReset, "65"));
    ASSERT_TRUE(s.choose(kCpuRow, 2, "CPU2"));
    // CPU2 starts out not monitored and its entries are disabled, so the box has to be ticked
    // before anything can be typed into them.
    ASSERT_TRUE(s.toggle("*"));
    ASSERT_TRUE(s.type(kFatalReport, "60"));
    ASSERT_TRUE(s.type(kFatalReset, "50"));
    ASSERT_TRUE(s.type(kWarningReport, "40"));
    ASSERT_TRUE(s.type(kWarningReset, "30"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());

    EXPECT_EQ(stored(box, "", "Sampling"), "3");
    EXPECT_EQ(stored(box, "", "Period"), "1800");
    EXPECT_EQ(storedRow(box, "TOTAL"), "1 95 85 75 65");
    // CPU1 was only passed on the way to CPU2. OK writes every row, so it is stored too, with the
    // defaults and flag 0.
    EXPECT_EQ(storedRow(box, "CPU1"), "0 90 80 70 60");
    EXPECT_EQ(storedRow(box, "CPU2"), "1 60 50 40 30");

    // The same console process opens the panel again from the menu, where the CPU tab is still
    // current. The list starts at TOTAL, so CPU2 is two steps down once more.
    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.list(kSampling), "3");
    EXPECT_EQ(s.list(kPeriod), text("CPU_CPUCYCLE3_ID"));
    EXPECT_EQ(s.mark(), "*");
    EXPECT_EQ(s.entry(kFatalReport), "95");
    EXPECT_EQ(s.entry(kWarningReset), "65");
    ASSERT_TRUE(s.choose(kCpuRow, 2, "CPU2"));
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return s.entry(kFatalReport) == "60"; }, "CPU2 as stored"));
    EXPECT_EQ(s.mark(), "*");
    EXPECT_EQ(s.entry(kFatalReset), "50");
    EXPECT_EQ(s.entry(kWarningReport), "40");
    EXPECT_EQ(s.entry(kWarningReset), "30");

    // The console ends cleanly after the panel has been open twice.
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    // With the panel closed, Ctrl-O goes to the menu and ends the console; the exit status must be
    // 0.
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
}

TEST(CpuPanel, LeavingWithoutOkWritesNothing)
{
    struct Case {
        const char *name;
        std::string_view key; // empty: the Cancel button
    };
    const Case cases[] = {{"Cancel", ""}, {"Ctrl-A", keys::CtrlA}, {"Ctrl-O", keys::CtrlO}, {"key 128", "\x80"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        CpuScreen s(box);
        ASSERT_TRUE(s.open());
        // Change both a list and an entry first, so that a store on the way out would have
        // something to write.
        ASSERT_TRUE(s.choose(kSampling, 1, "12"));
        ASSERT_TRUE(s.type(kFatalReport, "95"));
        if (c.key.empty())
            s.press(kCancel);
        else
            s.t->send(c.key);
        ASSERT_TRUE(s.closed());
        EXPECT_FALSE(box.exists("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/CPU"));
    }

    // newt's own F12 exit is not a way out: the panel runs on.
    Sandbox box;
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    s.t->send(keys::F12);
    // The list still answers to a key after F12, which proves that the form is running and not
    // merely left on the screen.
    ASSERT_TRUE(s.choose(kSampling, 1, "12"));
    EXPECT_TRUE(s.t->contains(text("TITTLE_CPU_ID")));
}

TEST(CpuPanel, TypedThresholdsAreJudgedBeforeTheyAreStored)
{
    struct Case {
        const char *name;
        std::array<const char *, 4> typed; // fatal report, fatal reset, warning report, warning reset
        std::vector<const char *> messages;
        const char *storedTotal; // after OK; "absent ..." when not stored
    };
    const char *const notStored = "absent absent absent absent absent";
    // The messages are listed in the order the boxes appear after one OK. The first case breaks
    // several rules and gets three boxes in turn; 9999999 alone, with the other entries in order,
    // gets just one.
    const Case cases[] = {
        {"every rule broken",
         {"101", "101", "0", "0"},
         {"CPUERR_FATALBIG_ID", "CPUERR_WARNSMALL_ID", "CPUERR_ORDER_ID"},
         notStored},
        {"far out of range", {"9999999", "80", "70", "60"}, {"CPUERR_FATALBIG_ID"}, notStored},
        {"an empty entry", {"90", "", "70", "60"}, {"INPUT_NULL_ID"}, notStored},
        // An entry that is no number is answered as an empty one.
        {"a lone minus", {"90", "80", "-", "60"}, {"INPUT_NULL_ID"}, notStored},
        {"a minus inside a number", {"90", "80", "70", "96-5"}, {"INPUT_NULL_ID"}, notStored},
    };
    // Same order as Case::typed, since one index walks both arrays.
    const Field fields[] = {kFatalReport, kFatalReset, kWarningReport, kWarningReset};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        CpuScreen s(box);
        ASSERT_TRUE(s.open());
        for (size_t i = 0; i < 4; ++i)
            ASSERT_TRUE(s.type(fields[i], c.typed[i]));
        s.press(kOk);
        for (const char *id : c.messages)
            ASSERT_TRUE(s.acknowledge(id)) << id;
        if (c.messages.empty()) {
            ASSERT_TRUE(s.closed());
        } else {
            // The panel runs on with the entries as typed.
            EXPECT_TRUE(s.t->contains(text("TITTLE_CPU_ID")));
            EXPECT_EQ(s.entry(kFatalReport), c.typed[0]);
        }
        EXPECT_EQ(storedRow(box, "TOTAL"), c.storedTotal);
        // The cycle is stored before any row is judged.
        EXPECT_EQ(stored(box, "", "Sampling"), "10");
    }
}

TEST(CpuPanel, EveryProcessorHasARow)
{
    struct Case {
        const char *cpucount; // simulated count, or null for the machine's
        long rows;
    };
    // The second case has no simulated count, so the panel must agree with the number of
    // processors configured on the machine running the test.
    const Case cases[] = {{"12", 12}, {nullptr, sysconf(_SC_NPROCESSORS_CONF)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rows);
        Sandbox box;
        if (c.cpucount != nullptr)
            box.writeFile("standin/cpucount", c.cpucount);
        CpuScreen s(box);
        ASSERT_TRUE(s.open());
        const std::string last = "CPU" + std::to_string(c.rows);
        // One Down more than needed: with 12 processors CPU12 is 12 steps below TOTAL and the 13th
        // must change nothing. The single Up that follows then has to show CPU11.
        ASSERT_TRUE(s.choose(kCpuRow, static_cast<int>(c.rows) + 1, last));
        // There is no row past the last processor.
        const std::string before = c.rows > 1 ? "CPU" + std::to_string(c.rows - 1) : "TOTAL";
        ASSERT_TRUE(s.choose(kCpuRow, -1, before));
        // The store checks below name fixed rows, CPU9 and CPU13, which fit only the simulated
        // count of 12.
        if (c.cpucount == nullptr)
            continue;
        ASSERT_TRUE(s.choose(kCpuRow, 1, last));
        ASSERT_TRUE(s.toggle("*"));
        s.press(kOk);
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(storedRow(box, last), "1 90 80 70 60");
        EXPECT_EQ(storedRow(box, "CPU9"), "0 90 80 70 60");
        EXPECT_EQ(stored(box, "CPU13", "Enable"), "absent");
    }
}

TEST(CpuPanel, UnreadableSettingsAreReportedAndTheMenuComesBack)
{
    Sandbox box;
    box.writeFile("standin/faults", "GetCpuDataFromRegistry\n");
    CpuScreen s(box);
    // The menu is walked by hand because open() waits for the panel, which must not appear here.
    ASSERT_TRUE(s.t->waitText(text("TITTLE_MAIN_ID")));
    s.t->send(keys::Down);
    const std::string cpu = text("MAIN_TABNAME_CPU_ID");
    ASSERT_TRUE(s.t->waitFor([&](const Term &t) { return console::highlightedEntry(t) == cpu; }, "CPU tab"));
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.t->waitText(text("HWERR_OPEN_ID")));
    EXPECT_TRUE(s.t->contains("Error"));
    EXPECT_FALSE(s.t->contains(text("TITTLE_CPU_ID")));
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.t->waitGone(text("HWERR_OPEN_ID")));
    EXPECT_TRUE(s.t->waitFor([&](const Term &t) { return console::highlightedEntry(t) == cpu; }, "menu back"));
}

TEST(CpuPanel, AFailedWriteIsReportedAndThePanelStaysOpen)
{
    Sandbox box;
    box.writeFile("standin/faults", "PutCpuThreshold\n");
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(kFatalReport, "95"));
    s.press(kOk);
    ASSERT_TRUE(s.t->waitText(text("STORERR_WRITE_ID")));
    EXPECT_TRUE(s.t->contains(text("TITTLE_CPU_ID")));
    // The fault hits the thresholds only. The cycle is written before them, so it is in the store
    // although OK failed.
    EXPECT_EQ(stored(box, "", "Sampling"), "10");
    ASSERT_TRUE(s.acknowledge("STORERR_WRITE_ID"));
    ASSERT_TRUE(s.focus(kSampling));
    // Once the box is closed the panel must take keys again, and the typed 95 must still be there
    // for another try.
    ASSERT_TRUE(s.choose(kSampling, 1, "12"));
    EXPECT_EQ(s.entry(kFatalReport), "95");
    EXPECT_EQ(storedRow(box, "TOTAL"), "absent absent absent absent absent");
    s.press(kCancel);
    EXPECT_TRUE(s.closed());
}

// A fault in OK's write path (the stand-in's, or one strace injects into the
// console's system calls): the panel closes only when every value typed is
// stored, and otherwise says a write failed; either way the store holds
// what it held when OK ended (nothing left that a later reader completes
// into something else), and, after a failure, not all of the values typed.
TEST(CpuPanel, AFaultOnOkIsReportedAsTheStoreHoldsIt)
{
    const bool strace = haveStrace();
    struct Case {
        const char *faults;
        const char *inject;
        // The intent may still hold a record whose files are all in place
        // (its emptying failed: strace counts each thread's calls apart, and
        // the rows are stored from several threads, so the last record's
        // emptying may be the one that fails); the later reader below
        // completes it, and must find the store unchanged.
        bool intentMayStay = false;
    };
    const Case cases[] = {
        {"PutCycletoReg\n", nullptr},
        {"PutCpuThreshold\n", nullptr},
        {"PutCpuThreshold(1, ...):0\n", nullptr},
        {nullptr, "rename:error=EXDEV"},
        {nullptr, "rename:error=EXDEV:when=2"},
        {nullptr, "rename:error=EXDEV:when=4"},
        {nullptr, "ftruncate:error=EIO:when=2", true},
        {nullptr, "fdatasync:error=EIO:when=2"},
        {nullptr, "fdatasync:error=EIO:when=5"},
        {nullptr, "fsync:error=EIO:when=3"},
    };
    for (const Case &c : cases) {
        if (c.inject != nullptr && !strace)
            continue;
        SCOPED_TRACE(c.faults != nullptr ? c.faults : c.inject);
        Sandbox box;
        box.writeFile("standin/cpucount", "2\n");
        if (c.faults != nullptr)
            box.writeFile("standin/faults", c.faults);
        std::vector<std::string> wrapper;
        if (c.inject != nullptr) {
            wrapper = injecting(c.inject);
        }
        CpuScreen s(box, wrapper);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.choose(kSampling, 1, "12"));
        ASSERT_TRUE(s.type(kFatalReport, "95"));
        ASSERT_TRUE(s.choose(kCpuRow, 1, "CPU1"));
        ASSERT_TRUE(s.toggle("*"));
        s.press(kOk);
        const std::string failed = text("STORERR_WRITE_ID");
        ASSERT_TRUE(s.t->waitFor(
            [&](const Term &t) { return t.contains(failed) || !t.contains(text("CPU_ENABLE_ID")); }, "OK's outcome"));
        const bool closed = !s.t->contains(failed);
        if (!closed) {
            // The pass goes on after the message; the panel takes keys again
            // once it has ended.
            ASSERT_TRUE(s.acknowledge("STORERR_WRITE_ID"));
            ASSERT_TRUE(s.focus(kSampling));
        }
        const std::string typed =
            stored(box, "", "Sampling") + " " + storedRow(box, "TOTAL") + " / " + storedRow(box, "CPU1");
        const auto intent = box.readFile("registry/store.intent");
        if (!c.intentMayStay) {
            EXPECT_TRUE(!intent || intent->empty());
        }
        // The stores the stand-in logs as made: the sampling and the three
        // rows when OK closed the panel, fewer when it said a write failed.
        // The stand-in's faults fail a value typed; a fault strace injects
        // counts each storing thread's calls apart, so it may fail a row
        // stored with the values it had.
        const std::string log = box.readFile("log/SOVagent.log").value_or("");
        size_t storesLogged = 0;
        for (const char *made : {" stored: enable ", "CPU sampling "})
            for (size_t at = log.find(made); at != std::string::npos; at = log.find(made, at + 1))
                ++storesLogged;
        if (closed) {
            EXPECT_EQ(typed, "12 1 95 80 70 60 / 1 90 80 70 60");
            EXPECT_EQ(storesLogged, 4u) << log;
        } else {
            EXPECT_LT(storesLogged, 4u) << log;
            if (c.faults != nullptr) {
                EXPECT_NE(typed, "12 1 95 80 70 60 / 1 90 80 70 60");
            }
        }
        if (!closed)
            s.press(kCancel);
        ASSERT_TRUE(s.closed());
        s.t->send(keys::CtrlO);
        EXPECT_EQ(s.t->waitExit(), 0);
        // A later reader finds the store as OK left it.
        EXPECT_EQ(box.run({Sandbox::agentPath("bin/sovmonctl"), "show", "cpu"}).status, 0);
        EXPECT_EQ(stored(box, "", "Sampling") + " " + storedRow(box, "TOTAL") + " / " + storedRow(box, "CPU1"), typed);
    }
}

// The settings lock: an open panel does not hold it (a sovmonctl set beside
// it is stored at once), OK's store pass does, to its end (a set waits while
// the pass shows its failed write, and is stored once the pass is over).
TEST(CpuPanel, OkStoresUnderTheSettingsLockAndAnOpenPanelDoesNotHoldIt)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "2\n");
    box.writeFile("standin/faults", "PutCpuThreshold(1, ...):0\n");
    auto set = [&](const std::string &retry, const char *wait) {
        return box.run({"timeout", wait, Sandbox::agentPath("bin/sovmonctl"), "set", "lan", "retry=" + retry}, {},
                       false);
    };
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(set("31", "20").status, 0);
    EXPECT_EQ(box.registry("SOFTWARE/MIROVAN/SOVAgent/LAN", "Retry"), "31");
    ASSERT_TRUE(s.type(kFatalReport, "95"));
    s.press(kOk);
    ASSERT_TRUE(s.t->waitText(text("STORERR_WRITE_ID")));
    EXPECT_EQ(set("32", "1").status, 124); // timed out waiting for the lock
    EXPECT_EQ(box.registry("SOFTWARE/MIROVAN/SOVAgent/LAN", "Retry"), "31");
    ASSERT_TRUE(s.acknowledge("STORERR_WRITE_ID"));
    ASSERT_TRUE(s.focus(kSampling));
    EXPECT_EQ(set("33", "20").status, 0);
    EXPECT_EQ(box.registry("SOFTWARE/MIROVAN/SOVAgent/LAN", "Retry"), "33");
    EXPECT_EQ(storedRow(box, "CPU2"), "0 90 80 70 60"); // the pass went on after the message
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
}

// A machine of many processors: OK stores every row, which takes a while, so
// a "please wait" line stands while it does and goes with the panel.
TEST(CpuPanel, ManyRowsShowAWaitWhileStoring)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "64\n");
    CpuScreen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_FALSE(s.t->contains(text("WAIT_STORING_ID")));
    s.press(kOk);
    ASSERT_TRUE(s.t->waitText(text("WAIT_STORING_ID")));
    // Every row is a durable record of its own: on a busy disk this takes
    // seconds.
    ASSERT_TRUE(s.t->waitGone(text("WAIT_STORING_ID"), std::chrono::seconds(120)));
    ASSERT_TRUE(s.closed());
    EXPECT_TRUE(s.t->contains(text("TITTLE_MAIN_ID")));
    EXPECT_EQ(storedRow(box, "CPU64"), "0 90 80 70 60");
}

} // namespace
