// The syslog panel as an administrator uses it: SOVmonsetup in a
// pseudo-terminal over a sandboxed agent tree with the core service running,
// checked on the screen, in the registry store and in the agent log (where
// the core service says what it found when the monitor was woken).
#include "tests/tui/entry_panel_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace sovtest;
using console::text;

const std::string kSyslogKey = "SOFTWARE/MIROVAN/DUVERURAVOR/REPORTTABLE/EVENTLOG";
const std::string kReceived = "event Eventlog_Cycle_Event received";

const console::EntryPanel kSyslog {"MAIN_TABNAME_SYSLOG_ID", 2, "TITTLE_SYSLOG_ID", {"SYSLOG_MONITOR_ID"}};

// A missing value reads as "absent", so one string comparison can tell "nothing was written" from
// any stored number.
std::string storedCycle(const Sandbox &box) { return box.registry(kSyslogKey, "CYCLE").value_or("absent"); }

std::string rangeText()
{
    // Each replace takes the first "%d" still left, so the lower bound goes in before the upper
    // one. A text with fewer than two would make find return npos and replace throw
    // std::out_of_range, ending the test.
    std::string t = text("SYSLOG_SETTING_ERR_ID");
    t.replace(t.find("%d"), 2, "10");
    t.replace(t.find("%d"), 2, "3600");
    return t;
}

// Waits until the core service has logged a wake-up and the value it found.
bool woken(const Sandbox &box, Term &t, const std::string &cycle)
{
    // The log is read afresh on each poll. The value is looked for only from the first wake-up
    // onwards, so a CYCLE line written before any signal cannot satisfy the wait.
    return t.waitFor(
        [&](const Term &) {
            const std::string log = box.log();
            size_t event = log.find(kReceived);
            return event != std::string::npos && log.find("CYCLE " + cycle, event) != std::string::npos;
        },
        "the monitor woken with CYCLE " + cycle);
}

TEST(SyslogPanel, ANewTreeShows300AndOkWritesNothing)
{
    // A new tree holds 300, as an installed agent does; a tree without the
    // key shows the same default.
    for (bool keyRemoved : {false, true}) {
        SCOPED_TRACE(keyRemoved ? "without the key" : "a new tree");
        Sandbox box;
        if (keyRemoved)
            std::filesystem::remove_all(box.path("registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/DUVERURAVOR"));
        console::EntryPanelScreen s(box, kSyslog);
        ASSERT_TRUE(s.open());
        EXPECT_EQ(s.entry(0), "300");
        ASSERT_TRUE(s.press(s.ok()));
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(storedCycle(box), keyRemoved ? "absent" : "300");
        s.t->send(keys::CtrlO);
        EXPECT_EQ(s.t->waitExit(), 0);
        EXPECT_EQ(box.log().find(kReceived), std::string::npos) << box.log();
        EXPECT_EQ(box.log().find("Open Eventlog_Cycle_Event Success."), std::string::npos);
    }
}

TEST(SyslogPanel, AStoredValueOutOfRangeShows300AndOkStoresItThenWakesTheMonitor)
{
    Sandbox box;
    // 5 lies below the lower bound of 10, so the panel shows 300 instead. Here an untouched OK
    // does write, unlike on a new tree, because the stored 5 differs from the 300 shown.
    box.setRegistry(kSyslogKey, "CYCLE", "DWORD", "5");
    console::EntryPanelScreen s(box, kSyslog);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.entry(0), "300");
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedCycle(box), "300");
    // The monitor, woken, found the new value: it was stored before the signal.
    EXPECT_TRUE(woken(box, *s.t, "300"));
    EXPECT_NE(box.log().find("Open Eventlog_Cycle_Event Success."), std::string::npos);
}

TEST(SyslogPanel, TheRangeIsTenTo3600)
{
    Sandbox box;
    box.setRegistry(kSyslogKey, "CYCLE", "DWORD", "600");
    console::EntryPanelScreen s(box, kSyslog);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.entry(0), "600");
    // 9 and 3601 are the nearest values outside the range; the empty text and a lone minus hold no
    // number at all. All four must give the same range message and leave the stored 600 alone.
    for (const char *refused : {"9", "3601", "", "-"}) {
        SCOPED_TRACE(refused);
        ASSERT_TRUE(s.type(0, refused));
        ASSERT_TRUE(s.press(s.ok()));
        ASSERT_TRUE(s.acknowledge(rangeText(), s.title()));
        ASSERT_TRUE(s.t->waitText(s.title()));
        EXPECT_EQ(storedCycle(box), "600");
    }
    // 10 and, after reopening, 3600 are accepted, so both bounds belong to the range.
    ASSERT_TRUE(s.type(0, "10"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedCycle(box), "10");
    EXPECT_TRUE(woken(box, *s.t, "10"));

    // Reopening in the same session must show the 10 just stored, not the 600 the panel first
    // opened with.
    ASSERT_TRUE(s.reopen(s.title()));
    EXPECT_EQ(s.entry(0), "10");
    ASSERT_TRUE(s.type(0, "3600"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedCycle(box), "3600");
    EXPECT_TRUE(woken(box, *s.t, "3600"));
}

TEST(SyslogPanel, AFailedWriteIsShownSignalsNothingAndKeepsThePanelOpen)
{
    Sandbox box;
    box.writeFile("standin/faults", "RegSetValueEx\n");
    console::EntryPanelScreen s(box, kSyslog);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(0, "120"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(text("STORERR_WRITE_ID"), s.title()));
    ASSERT_TRUE(s.stillOpen(0, "121"));
    ASSERT_TRUE(s.press(s.cancel()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedCycle(box), "300");
    const std::string log = box.log();
    EXPECT_NE(log.find("level=0x2 syslog:"), std::string::npos) << log;
    EXPECT_NE(log.find("Set Cycle value failed."), std::string::npos) << log;
    EXPECT_EQ(log.find(kReceived), std::string::npos) << log;
}

TEST(SyslogPanel, WithoutTheEventTheValueIsStoredSilently)
{
    Sandbox box;
    // Only opening the event fails here, so the value must still be stored and the panel must
    // close without a message.
    box.writeFile("standin/faults", "OpenEvent\n");
    console::EntryPanelScreen s(box, kSyslog);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(0, "120"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedCycle(box), "120");
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
    EXPECT_EQ(box.log().find("Open Eventlog_Cycle_Event Success."), std::string::npos) << box.log();
    EXPECT_EQ(box.log().find(kReceived), std::string::npos) << box.log();
}

TEST(SyslogPanel, AStoredTextIsNotTakenForTheInterval)
{
    Sandbox box;
    // As a number 120 would be in range, so seeing 300 shows that the value's type decides, not
    // its digits.
    box.setRegistry(kSyslogKey, "CYCLE", "SZ", "120");
    console::EntryPanelScreen s(box, kSyslog);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.entry(0), "300");
    EXPECT_NE(box.log().find("Get Cycle value failed."), std::string::npos) << box.log();
}

TEST(SyslogPanel, LeavingWithoutOkWritesNothing)
{
    for (std::string_view key : {std::string_view {}, keys::CtrlO}) {
        SCOPED_TRACE(key.empty() ? "Cancel" : "Ctrl-O");
        Sandbox box;
        console::EntryPanelScreen s(box, kSyslog);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.type(0, "120"));
        if (key.empty())
            ASSERT_TRUE(s.press(s.cancel()));
        else
            s.t->send(key);
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(storedCycle(box), "300");
    }
}

} // namespace
