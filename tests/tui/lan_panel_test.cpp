// The LAN panel as an administrator uses it: SOVmonsetup in a pseudo-terminal
// over a sandboxed agent tree, checked on the screen and in the registry
// store afterwards.
#include "tests/tui/lan_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sovtest;
using console::text;

const std::string kLanKey = "SOFTWARE/MIROVAN/SOVAgent/LAN";
const std::string kLanDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN";
using namespace lanscreen;

// Interval, hardware error, retry and abort as stored, "absent" for each
// value not stored.
std::string stored(const Sandbox &box)
{
    std::string out;
    // The names are in the order of the enum, so the result lines up with shown(). With nothing
    // stored it is "absent absent absent absent".
    for (const char *name : {"Interval", "HardwareError", "Retry", "Abort"})
        out += (out.empty() ? "" : " ") + box.registry(kLanKey, name).value_or("absent");
    return out;
}

std::string shown(const console::EntryPanelScreen &s)
{
    // The three separators are there even when entries are empty, so four empty entries give a
    // string of three spaces.
    return s.entry(kInterval) + " " + s.entry(kHwError) + " " + s.entry(kRetry) + " " + s.entry(kAbort);
}

TEST(LanPanel, OpensOnTheStoredValuesAndStoresWhatIsTyped)
{
    Sandbox box;
    // None of the four values equals its default (60 10 20 30), so a panel that ignored the store
    // would be caught. 3600, 0 and 50 are also limits of their ranges, which must be accepted.
    box.setRegistry(kLanKey, "Interval", "DWORD", "3600");
    box.setRegistry(kLanKey, "HardwareError", "DWORD", "0");
    box.setRegistry(kLanKey, "Retry", "DWORD", "50");
    box.setRegistry(kLanKey, "Abort", "DWORD", "11");
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(shown(s), "3600 0 50 11");
    ASSERT_TRUE(s.type(kInterval, "120"));
    ASSERT_TRUE(s.type(kHwError, "100"));
    ASSERT_TRUE(s.type(kRetry, "10"));
    ASSERT_TRUE(s.type(kAbort, "45"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box), "120 100 10 45");

    // The reopened panel shows what was stored.
    ASSERT_TRUE(s.reopen(s.title()));
    EXPECT_EQ(shown(s), "120 100 10 45");
}

TEST(LanPanel, ANewTreeShowsTheDefaults)
{
    Sandbox box;
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    // Nothing is in the store yet, so these come from the program. OK then writes all four,
    // although no entry was touched.
    EXPECT_EQ(shown(s), "60 10 20 30");
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box), "60 10 20 30");
}

TEST(LanPanel, OutOfRangeFieldsAreReportedInBitOrderAndNothingIsStored)
{
    Sandbox box;
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    // 101 and 51 are each one above their upper limits, 100 and 50; the other two entries keep
    // valid defaults, so exactly these two are reported.
    ASSERT_TRUE(s.type(kHwError, "101"));
    ASSERT_TRUE(s.type(kAbort, "51"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_HW_ID", 0, 100), s.title()));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_ABORT_ID", 10, 50), s.title()));
    // The panel runs on with the values as typed.
    EXPECT_EQ(shown(s), "60 101 20 51");
    // stillOpen leaves its value in the entry. With 0 here and 9 below, both one under their lower
    // limits, the entries are 0, 101, 9 and 51, and the next OK has to report all four.
    ASSERT_TRUE(s.stillOpen(kInterval, "0"));
    ASSERT_TRUE(s.type(kRetry, "9"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_INTERVAL_ID", 1, 3600)));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_HW_ID", 0, 100)));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_RETRY_ID", 10, 50)));
    ASSERT_TRUE(s.acknowledge(rangeText("LANERR_ABORT_ID", 10, 50)));
    ASSERT_TRUE(s.press(s.cancel()));
    ASSERT_TRUE(s.closed());
    // Neither refused OK may have written even the two fields that were valid the first time.
    EXPECT_FALSE(box.exists(kLanDir));
}

TEST(LanPanel, AnEmptiedEntryGetsOneMessage)
{
    Sandbox box;
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(kRetry, ""));
    ASSERT_TRUE(s.type(kAbort, "99")); // would be refused if it were judged
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(text("INPUT_NULL_ID"), s.title()));
    // No second message: the form takes keys at once.
    ASSERT_TRUE(s.stillOpen(kRetry, "25"));
    // 99 is above the limit of 50, so the range message would appear if the check for empty
    // entries did not end the validation.
    EXPECT_FALSE(s.t->contains(rangeText("LANERR_ABORT_ID", 10, 50)));
    ASSERT_TRUE(s.press(s.cancel()));
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kLanDir));
}

TEST(LanPanel, AnUnreadableStoreIsReportedAndThePanelOpensEmpty)
{
    Sandbox box;
    // The faults file names the call that is to fail and has to be in place before the panel is
    // chosen.
    box.writeFile("standin/faults", "GetLanDataFromRegistry\n");
    console::EntryPanelScreen s(box, kLan);
    // The error comes before the panel, so the test waits for its text here where others call
    // open(), and then checks that the panel's title is not there yet.
    ASSERT_TRUE(s.choose("Open Registry Failed!"));
    EXPECT_FALSE(s.t->contains(s.title()));
    ASSERT_TRUE(s.acknowledge("Open Registry Failed!", "Error"));
    ASSERT_TRUE(s.t->waitText(s.title()));
    EXPECT_EQ(shown(s), "   ");
    // OK on the empty entries stores nothing.
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(text("INPUT_NULL_ID")));
    ASSERT_TRUE(s.type(kInterval, "30"));
    ASSERT_TRUE(s.type(kHwError, "1"));
    ASSERT_TRUE(s.type(kRetry, "12"));
    ASSERT_TRUE(s.type(kAbort, "13"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    // Only the reading was made to fail, so the same panel can still store a complete set of
    // values.
    EXPECT_EQ(stored(box), "30 1 12 13");
}

TEST(LanPanel, AFailedWriteKeepsThePanelOpen)
{
    Sandbox box;
    box.writeFile("standin/faults", "PutLanThreshold\n");
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(kInterval, "120"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.stillOpen(kHwError, "5"));
    // 120 is the value whose write failed, 5 came from stillOpen, and 20 and 30 are untouched
    // defaults: the failure did not reset the form.
    EXPECT_EQ(shown(s), "120 5 20 30");
    ASSERT_TRUE(s.press(s.cancel()));
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kLanDir));
}

TEST(LanPanel, LeavingWithoutOkWritesNothing)
{
    struct Case {
        const char *name;
        std::string_view key; // empty: the Cancel button
    };
    // "\x80" is a single byte of value 128, sent as it is.
    const Case cases[] = {{"Cancel", ""}, {"Ctrl-O", keys::CtrlO}, {"key 128", "\x80"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        console::EntryPanelScreen s(box, kLan);
        ASSERT_TRUE(s.open());
        // 40 differs from the default 20, so there is a real change to be dropped on leaving.
        ASSERT_TRUE(s.type(kRetry, "40"));
        if (c.key.empty())
            ASSERT_TRUE(s.press(s.cancel()));
        else
            s.t->send(c.key);
        ASSERT_TRUE(s.closed());
        EXPECT_FALSE(box.exists(kLanDir));
    }

    // newt's own F12 exit is not a way out: the panel runs on.
    Sandbox box;
    console::EntryPanelScreen s(box, kLan);
    ASSERT_TRUE(s.open());
    s.t->send(keys::F12);
    // Typing into an entry proves that the form still reads keys, which the title on the screen
    // alone would not.
    ASSERT_TRUE(s.stillOpen(kRetry, "40"));
    EXPECT_TRUE(s.t->contains(s.title()));
}

} // namespace
