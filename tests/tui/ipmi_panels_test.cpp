// The temperature and voltage panels of SOVmonsetup as a user meets them, in
// a pseudo-terminal against the stand-in's simulated IPMI sensors.
#include "tests/tui/ipmi_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sovtest;
using namespace ipmiscreen;
using console::text;

// Focus starts on the sensor list, and Tab goes on through the check box, the four entries, OK and
// Cancel, skipping whatever is disabled. The tab counts in these tests rest on that order, so a
// new focusable component changes them.
TEST(IpmiPanels, NoListedSensorShowsNoneWithEverythingDisabled)
{
    for (const PanelCase &p : kPanels) {
        // The second file holds a sensor whose monitor column is "-", which gets no list row, so
        // both rounds must end in the same "none" display. sensorFile() also adds a line of the
        // other kind, so even the empty round proves that the panel picks by kind.
        for (const std::vector<std::string> &lines :
             {std::vector<std::string> {}, std::vector<std::string> {"3 1 - 85 80 5 0 100 30 30 -20 Hidden"}}) {
            SCOPED_TRACE(std::string(p.kind) + (lines.empty() ? ": no sensors" : ": only an unmonitorable sensor"));
            Opened o(p, lines);
            ASSERT_TRUE(o.open);
            auto &t = o.t;
            PanelScreen &s = *o.screen;
            ASSERT_TRUE(s.waitSensor("none"));
            EXPECT_EQ(s.box(), "[ ]");
            EXPECT_TRUE(s.boxDisabled());
            for (int k = 0; k < 4; ++k) {
                Entry e = s.threshold(k);
                EXPECT_EQ(e.value, "0") << k;
                EXPECT_TRUE(e.disabled) << k;
            }
            // Nothing but OK and Cancel takes the focus; OK writes an empty
            // table and closes.
            t->send(keys::Tab);
            // With the box and entries disabled, a single Tab leads from the list to OK; if one of
            // them took the focus, Enter would not close the panel.
            t->send(keys::Enter);
            ASSERT_TRUE(s.waitClosed());
            // The whole file is compared, so the unlisted sensor and the line of the other kind
            // must also survive an OK that had nothing to edit.
            EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
        }
    }
}

// The 0 in the second column after the kind makes the sensor read-only: its thresholds are neither
// shown nor editable, yet monitoring can still be switched. The zeros on screen are display only
// and must not reach the file.
TEST(IpmiPanels, AReadOnlySensorShowsZerosButItsMonitoringSwitches)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        // Fixed has real upper thresholds (100 and 90) and absent lower ones, so zeros in all four
        // entries cannot be mistaken for its stored values. Alpha is there to show that a
        // neighbour is left alone.
        Opened o(p, {"4 0 1 100 90 - - 120 50 50 0 Fixed", kAlpha});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitSensor("Fixed"));
        EXPECT_EQ(s.box(), "[*]");
        EXPECT_FALSE(s.boxDisabled());
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(s.threshold(k).value, "0") << k;
            EXPECT_TRUE(s.threshold(k).disabled) << k;
        }
        t->send(keys::Tab);
        t->send(keys::Space);
        // Waiting for the redraw makes sure the switch has taken effect before the focus moves on.
        ASSERT_TRUE(t->waitFor([&](const Term &) { return s.box() == "[ ]"; }, "box cleared"));
        // The entries stay out of the way: the next Tab reaches OK.
        t->send(keys::Tab);
        t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        // Just the monitor column goes from 1 to 0; 100, 90 and both "-" marks come back as they
        // were, not as the zeros shown.
        EXPECT_EQ(stored(o.box, p, "Fixed"), (std::vector<std::string> {"0", "100", "90", "-", "-"}));
        EXPECT_EQ(stored(o.box, p, "Alpha"), (std::vector<std::string> {"1", "95", "85", "10", "5"}));
    }
}

// A "-" threshold is drawn as a disabled 0, and OK has to write it back as "-". Storing the 0
// would turn an absent threshold into a real one.
TEST(IpmiPanels, AnAbsentThresholdStaysDisabledAndAbsent)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {"5 1 1 50 45 - - 70 20 20 -20 Front"});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        // Polls until all four values match, because the window's title can be on screen before
        // the entries are filled.
        ASSERT_TRUE(s.waitValues({"50", "45", "0", "0"}, "Front's values"));
        EXPECT_FALSE(s.threshold(UF).disabled);
        EXPECT_FALSE(s.threshold(UW).disabled);
        EXPECT_TRUE(s.threshold(LW).disabled);
        EXPECT_TRUE(s.threshold(LF).disabled);
        // Two tabs from the list: the check box, then upper fatal.
        s.tabs(2);
        s.retype("55");
        ASSERT_TRUE(s.waitValues({"55", "45", "0", "0"}, "55 typed"));
        s.tabs(2); // upper warning, then OK
        t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        // The edited 55 is stored beside the untouched 45, and the disabled zeros are still "-" in
        // the file.
        EXPECT_EQ(stored(o.box, p, "Front"), (std::vector<std::string> {"1", "55", "45", "-", "-"}));
    }
}

// Follows edits through both stages: leaving a sensor in the list puts its entries into the
// panel's table, and OK writes the table to the file. Reopening then shows whether the stored
// values are read back for each sensor.
TEST(IpmiPanels, OkStoresWhatAReopenShows)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {kAlpha, kBravo});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitValues({"95", "85", "10", "5"}, "Alpha's values"));
        // Alpha: new upper fatal and lower fatal, kept in the table by the list move.
        s.tabs(2);
        s.retype("94");
        // From upper fatal past upper warning and lower warning to lower fatal. The new value -7
        // also covers a sign, and lies within Alpha's limits of -40 to 125.
        s.tabs(3);
        s.retype("-7");
        ASSERT_TRUE(s.waitValues({"94", "85", "10", "-7"}, "Alpha edited"));
        // Five steps back from lower fatal, over the other three entries and the check box, to the
        // list, where Down changes the sensor.
        s.backTabs(5);
        t->send(keys::Down);
        ASSERT_TRUE(s.waitSensor("Bravo"));
        // The list keeps the focus, and the cursor stays on it.
        EXPECT_TRUE(t->waitFor([&](const Term &sc) { return sc.cursor().first == s.listRow(); }, "cursor on the list"));
        // Bravo: monitoring off, and an edit made before that is dropped.
        s.tabs(3);
        // This is Bravo's upper warning, 85 in the file; the 84 must not turn up there later.
        s.retype("84");
        s.backTabs(2);
        t->send(keys::Space);
        // Both conditions are needed: the mark may be redrawn before the entries change colour,
        // and the next Tab reaches OK only once the entries are disabled.
        ASSERT_TRUE(t->waitFor([&](const Term &) { return s.box() == "[ ]" && s.threshold(UF).disabled; },
                               "Bravo unmarked, entries disabled"));
        t->send(keys::Tab); // OK: the entries are disabled
        t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(stored(o.box, p, "Alpha"), (std::vector<std::string> {"1", "94", "85", "10", "-7"}));
        // Bravo's monitor column is now 0 and its upper warning is still 85, so the 84 typed
        // before the switch was discarded.
        EXPECT_EQ(stored(o.box, p, "Bravo"), (std::vector<std::string> {"0", "95", "85", "10", "5"}));

        t->send(keys::Enter); // the menu keeps its entry: the same panel again
        ASSERT_TRUE(t->waitText(text(p.title)));
        ASSERT_TRUE(s.waitValues({"94", "85", "10", "-7"}, "Alpha's stored values"));
        EXPECT_EQ(s.box(), "[*]");
        t->send(keys::Down);
        ASSERT_TRUE(s.waitSensor("Bravo"));
        // The mark, the values and the disabled look arrive in separate pieces
        // of output: wait for the whole sensor.
        EXPECT_TRUE(t->waitFor(
            [&](const Term &) {
                if (s.box() != "[ ]" || s.values() != std::vector<std::string> {"95", "85", "10", "5"})
                    return false;
                for (int k = 0; k < 4; ++k)
                    if (!s.threshold(k).disabled)
                        return false;
                return true;
            },
            "Bravo unmarked with its stored values, entries disabled"));

        // Both openings leave nothing behind: the console ends cleanly.
        t->send(keys::CtrlO);
        ASSERT_TRUE(s.waitClosed());
        t->send(keys::CtrlO);
        // The first Ctrl-O closed the panel and the second left the menu, which ends the console
        // with status 0.
        EXPECT_EQ(t->waitExit(), 0);
    }
}

// OK checks the whole table, not just the sensor on screen. Alpha is valid and stays shown while
// Bravo, loaded with bad values, causes the message.
TEST(IpmiPanels, RangeAndOrderFaultsOfAnotherSensorAreReportedWhileTheShownOneStays)
{
    struct Case {
        const char *what;
        std::string bravo;
        const char *message; // nullptr: no fault, the panel writes and closes
    };
    // Bravo's limits are -40 and 125. In the third case 130 breaks the range and 131 breaks the
    // order as well, and the range message wins. The last case has the same values with monitoring
    // off, where they are accepted.
    const Case cases[] = {
        {"upper fatal above its max", "2 1 1 130 85 10 5 125 40 40 -40 Bravo", "EXCESS_LIMITATION_ID"},
        {"upper warning equal to upper fatal", "2 1 1 95 95 10 5 125 40 40 -40 Bravo", "COMPARISION_ID"},
        {"range and order faults", "2 1 1 130 131 10 5 125 40 40 -40 Bravo", "EXCESS_LIMITATION_ID"},
        {"faulty but not monitored", "2 1 0 130 131 10 5 125 40 40 -40 Bravo", nullptr},
    };
    for (const PanelCase &p : kPanels) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.kind) + ": " + c.what);
            Opened o(p, {kAlpha, c.bravo});
            ASSERT_TRUE(o.open);
            auto &t = o.t;
            PanelScreen &s = *o.screen;
            ASSERT_TRUE(s.waitSensor("Alpha"));
            s.tabs(6); // check box, four entries, OK
            t->send(keys::Enter);
            if (c.message == nullptr) {
                ASSERT_TRUE(s.waitClosed());
                continue;
            }
            // A wrong box title is recorded inside expectMessage() as a non-fatal failure; its
            // result is false only when the message text never appears.
            ASSERT_TRUE(s.expectMessage(p.tabName, c.message));
            EXPECT_EQ(s.sensor(), "Alpha");
            ASSERT_TRUE(s.dismissMessage(c.message));
            EXPECT_TRUE(t->contains(text(p.title)));
            EXPECT_EQ(s.sensor(), "Alpha");
            // One Tab reaches Cancel because the focus is back on OK after the message box closes.
            t->send(keys::Tab); // Cancel
            t->send(keys::Enter);
            ASSERT_TRUE(s.waitClosed());
            EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
        }
    }
}

// The bad value is typed here rather than loaded, and its sensor is no longer shown when OK is
// pressed. The list move therefore has to accept a faulty value into the table and leave the
// checking to OK.
TEST(IpmiPanels, AnEditedFaultIsReportedAfterTheListMovedOn)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {kAlpha, kBravo});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitSensor("Alpha"));
        t->send(keys::Down);
        ASSERT_TRUE(s.waitSensor("Bravo"));
        s.tabs(4); // Bravo's lower warning
        // One below Bravo's lower limit of -40. It is also below lower fatal (5), so this again
        // expects the range message before the order one.
        s.retype("-41");
        s.backTabs(4);
        t->send(keys::Up);
        ASSERT_TRUE(s.waitSensor("Alpha"));
        s.tabs(6);
        // Alpha's own entries are valid, so the message can come only from Bravo's edit held in
        // the table.
        t->send(keys::Enter);
        ASSERT_TRUE(s.expectMessage(p.tabName, "EXCESS_LIMITATION_ID"));
        EXPECT_EQ(s.sensor(), "Alpha");
        ASSERT_TRUE(s.dismissMessage("EXCESS_LIMITATION_ID"));
        t->send(keys::CtrlO);
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
    }
}

// With a 3.8 agent two disabled non-recoverable rows surround the four thresholds, in both panels
// under the VOL_ labels; with 3.9 neither label may appear. Opened also uses another menu position
// for 3.8.
TEST(IpmiPanels, AThreeEightAgentGetsSixRows)
{
    for (const PanelCase &p : kPanels) {
        for (const char *version : {"3.8", "3.9"}) {
            SCOPED_TRACE(std::string(p.kind) + " version " + version);
            bool six = std::string(version) == "3.8";
            Opened o(p, {kAlpha}, version);
            ASSERT_TRUE(o.open);
            auto &t = o.t;
            PanelScreen &s = *o.screen;
            ASSERT_TRUE(s.waitValues({"95", "85", "10", "5"}, "Alpha's values"));
            for (const char *id : {"VOL_HNORECO_ID", "VOL_LNORECO_ID"}) {
                if (!six) {
                    EXPECT_FALSE(t->contains(text(id))) << id;
                    continue;
                }
                Entry e = s.entry(text(id));
                // The sensor file has columns for four thresholds only, so these two rows have
                // nothing to show but a disabled 0.
                EXPECT_EQ(e.value, "0") << id;
                EXPECT_TRUE(e.disabled) << id;
            }
            if (six) {
                // Row order: non-recoverable rows first and last.
                auto top = t->find(text("VOL_HNORECO_ID")), uf = t->find(text(thresholdLabel(p, UF)));
                auto lf = t->find(text(thresholdLabel(p, LF))), bottom = t->find(text("VOL_LNORECO_ID"));
                // The positions are dereferenced below, so a label that was not found has to end
                // the test here.
                ASSERT_TRUE(top && uf && lf && bottom);
                EXPECT_LT(top->first, uf->first);
                EXPECT_LT(lf->first, bottom->first);
                // The disabled rows take no focus: from the list, the box, the
                // four entries and OK.
                s.tabs(6);
                t->send(keys::Enter);
                ASSERT_TRUE(s.waitClosed());
            }
        }
    }
}

// Moving in the list changes the table in memory, but only OK may write it to the file. Each way
// out is tried after Alpha's edit has reached the table and Bravo has been unmarked.
TEST(IpmiPanels, CancelCtrlOAndKey128StoreNothingEvenAfterListMoves)
{
    struct Case {
        const char *what;
        std::vector<std::string_view> keys; // from Bravo's check box
    };
    // Bravo is unmarked by the time these keys are sent, so its entries are skipped: the first Tab
    // reaches OK, the second Cancel.
    const Case cases[] = {
        {"Cancel", {keys::Tab, keys::Tab, keys::Enter}},
        {"Ctrl-O", {keys::CtrlO}},
        {"key 128", {"\x80"}},
    };
    for (const PanelCase &p : kPanels) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.kind) + ": " + c.what);
            Opened o(p, {kAlpha, kBravo});
            ASSERT_TRUE(o.open);
            auto &t = o.t;
            PanelScreen &s = *o.screen;
            ASSERT_TRUE(s.waitSensor("Alpha"));
            s.tabs(2);
            s.retype("94");
            s.backTabs(2);
            t->send(keys::Down); // Alpha's edit goes into the table
            ASSERT_TRUE(s.waitSensor("Bravo"));
            t->send(keys::Tab);
            t->send(keys::Space);
            ASSERT_TRUE(t->waitFor([&](const Term &) { return s.box() == "[ ]"; }, "Bravo unmarked"));
            for (std::string_view k : c.keys)
                t->send(k);
            ASSERT_TRUE(s.waitClosed());
            // Neither Alpha's 94 nor Bravo's cleared mark is in the file, which is still byte for
            // byte as written.
            EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
            // Reopened, the panel shows the stored values again.
            t->send(keys::Enter);
            ASSERT_TRUE(t->waitText(text(p.title)));
            // Upper fatal is 95 again, not 94, so the reopened panel did not keep the abandoned
            // table.
            EXPECT_TRUE(s.waitValues({"95", "85", "10", "5"}, "Alpha's stored values"));
        }
    }
}

// An empty entry is refused with a box titled by the panel's own title, unlike range and order
// faults, which carry the tab name.
TEST(IpmiPanels, AnEmptyEntryIsRefusedOnOk)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {kAlpha});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitSensor("Alpha"));
        s.tabs(3);
        s.retype("");
        ASSERT_TRUE(s.waitValues({"95", "", "10", "5"}, "upper warning emptied"));
        // Lower warning, lower fatal, then OK.
        s.tabs(3);
        t->send(keys::Enter);
        ASSERT_TRUE(s.expectMessage(p.title, "INPUT_NULL_ID"));
        ASSERT_TRUE(s.dismissMessage("INPUT_NULL_ID"));
        // The refusal leaves the entry empty; the old 85 is not put back, as it would be after a
        // move in the list.
        EXPECT_EQ(s.values(), (std::vector<std::string> {"95", "", "10", "5"}));
        t->send(keys::Tab);
        t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
    }
}

// An entry that holds no number is answered as an empty one; the not-present
// mark typed into a present threshold is out of range. Neither is stored.
TEST(IpmiPanels, NoNumberAndTheNotPresentMarkAreRefusedOnOk)
{
    struct Case {
        const char *typed;
        const char *message; // "": by the panel's title, else by its tab name
        bool byTitle;
    };
    // All three texts can be typed, since waitValues() below sees them whole. The first two
    // consist of allowed characters but form no number; the third is one, far above Alpha's limit
    // of 125, and its eight digits just fit the entry.
    const Case cases[] = {
        {"96-5", "INPUT_NULL_ID", true}, {"-", "INPUT_NULL_ID", true}, {"16777215", "EXCESS_LIMITATION_ID", false}};
    for (const PanelCase &p : kPanels)
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.kind) + " " + c.typed);
            Opened o(p, {kAlpha});
            ASSERT_TRUE(o.open);
            auto &t = o.t;
            PanelScreen &s = *o.screen;
            ASSERT_TRUE(s.waitSensor("Alpha"));
            s.tabs(3);
            s.retype(c.typed);
            ASSERT_TRUE(s.waitValues({"95", c.typed, "10", "5"}, std::string(c.typed) + " typed"));
            s.tabs(3);
            t->send(keys::Enter);
            ASSERT_TRUE(s.expectMessage(c.byTitle ? p.title : p.tabName, c.message));
            ASSERT_TRUE(s.dismissMessage(c.message));
            // The threshold is still present and can be corrected.
            EXPECT_FALSE(s.threshold(UW).disabled);
            t->send(keys::Tab);
            t->send(keys::Enter);
            ASSERT_TRUE(s.waitClosed());
            EXPECT_EQ(*o.box.readFile(kSensorFile), o.file);
        }
}

// Eight-character values fill the entry and are shown whole.
TEST(IpmiPanels, EightCharacterValuesAreShownWhole)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        // Both 12345678 and -1000000 take up eight characters, the sign included, and lie within
        // the limits given in the line, so nothing but the entry's width is put to the test.
        Opened o(p, {"1 1 1 12345678 85 10 -1000000 99999999 40 40 -9999999 Wide"});
        ASSERT_TRUE(o.open);
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitValues({"12345678", "85", "10", "-1000000"}, "whole values"));
    }
}

// Emptying the upper warning and moving away and back: the temperature panel
// refills from the first empty entry on (the lower warning edit is lost), the
// voltage panel only the empty entry.
TEST(IpmiPanels, EachPanelRefillsEmptiedEntriesByItsOwnRule)
{
    struct Case {
        const PanelCase &panel;
        std::vector<std::string> after;
    };
    // Both panels get the same edits: 94, empty, 11. The temperature panel restores 85 and
    // everything after it, so 11 turns back into 10; the voltage panel restores the 85 and keeps
    // the 11.
    for (const Case &c : {Case {kTemp, {"94", "85", "10", "5"}}, Case {kVolt, {"94", "85", "11", "5"}}}) {
        const PanelCase &p = c.panel;
        SCOPED_TRACE(p.kind);
        Opened o(p, {kAlpha, kBravo});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitSensor("Alpha"));
        s.tabs(2);
        s.retype("94");
        t->send(keys::Tab);
        s.retype("");
        t->send(keys::Tab);
        s.retype("11");
        ASSERT_TRUE(s.waitValues({"94", "", "11", "5"}, "Alpha edited"));
        // From lower warning over the two upper entries and the check box back to the list.
        s.backTabs(4);
        t->send(keys::Down);
        ASSERT_TRUE(s.waitSensor("Bravo"));
        // The refill shows only on coming back to Alpha, so the list goes to Bravo and returns.
        t->send(keys::Up);
        ASSERT_TRUE(s.waitSensor("Alpha"));
        EXPECT_TRUE(s.waitValues(c.after, "Alpha after the round trip"));
    }
}

// Loading can fail at the sensor file itself or later at the threshold call. Each time the user
// gets the same message, the panel never opens, and the log tells the causes apart.
TEST(IpmiPanels, AFailedLoadIsReportedAndTheMenuComesBack)
{
    struct Case {
        const char *what;
        std::string file;  // empty: no sensor file
        std::string fault; // listed in standin/faults
        std::vector<std::string> logged;
    };
    for (const PanelCase &p : kPanels) {
        const std::string thresholdOp = std::string(p.kind) == "temp" ? "TempGetIpmiThreshold" : "VoltGetIpmiThreshold";
        const std::string thresholdLog =
            std::string(p.kind) == "temp" ? "Get IPMI Temperature threshold failed." : "VoltGetIpmiThreshold failed.";
        const Case cases[] = {
            {"missing file", "", "", {p.loadLog, "cannot read"}},
            {"garbled file",
             sensorFile(p, {kAlpha, "2 1 1 95 85 ten 5 125 40 40 -40 Bravo"}),
             "",
             {p.loadLog, "line 4: threshold 'ten'"}},
            {"threshold read fails", sensorFile(p, {kAlpha}), thresholdOp, {thresholdLog}},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(p.kind) + ": " + c.what);
            // Opened waits for the panel's title, which must not appear here, so the steps are
            // done by hand and choose() waits for the error message instead.
            Sandbox box;
            if (c.file.empty())
                std::remove(box.path(kSensorFile).c_str());
            else
                box.writeFile(kSensorFile, c.file);
            // The fault goes in before the console starts, so the very first load meets it.
            if (!c.fault.empty())
                box.writeFile("standin/faults", c.fault + "\n");
            auto t = console::start(box);
            PanelScreen s(*t, p);
            ASSERT_TRUE(s.choose(p.position39, text("IPMISENSOR_GET_ID")));
            ASSERT_TRUE(s.expectMessage(p.tabName, "IPMISENSOR_GET_ID"));
            EXPECT_FALSE(t->contains(text(p.title)));
            ASSERT_TRUE(s.dismissMessage("IPMISENSOR_GET_ID"));
            EXPECT_TRUE(t->waitFor([&](const Term &sc) { return console::highlightedEntry(sc) == text(p.tabName); },
                                   "menu back on the tab"));
            for (const std::string &line : c.logged)
                EXPECT_NE(box.log().find(line), std::string::npos) << line << "\n" << box.log();
        }
    }
}

// A failed write must lose neither the user's edits nor the stored values: the panel stays open
// with the edit, the file keeps the old numbers, and a second OK succeeds once the fault is gone.
TEST(IpmiPanels, AFailedWriteKeepsThePanelOpenAndOkTriesAgain)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {kAlpha});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        // Written after the panel has opened, and naming only the set operation, so the load is
        // not affected.
        o.box.writeFile("standin/faults", std::string(p.setOperation) + "\n");
        s.tabs(2);
        s.retype("94");
        s.tabs(4);
        t->send(keys::Enter);
        ASSERT_TRUE(s.expectMessage(p.tabName, "IPMISENSOR_SET_ID"));
        ASSERT_TRUE(s.dismissMessage("IPMISENSOR_SET_ID"));
        EXPECT_EQ(s.values(), (std::vector<std::string> {"94", "85", "10", "5"}));
        // The screen shows 94 while the file still has 95, so the failed write changed nothing.
        EXPECT_EQ(stored(o.box, p, "Alpha"), (std::vector<std::string> {"1", "95", "85", "10", "5"}));

        // An empty list lifts the fault while the console keeps running.
        o.box.writeFile("standin/faults", "");
        t->send(keys::Enter); // the focus is still on OK
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(stored(o.box, p, "Alpha"), (std::vector<std::string> {"1", "94", "85", "10", "5"}));
    }
}

// Record 0 cannot be monitored and has no list row: the box and the entries
// start from the first listed sensor, in step with the list.
TEST(IpmiPanels, ASensorWithoutARowBeforeTheFirstListedOne)
{
    for (const PanelCase &p : kPanels) {
        SCOPED_TRACE(p.kind);
        Opened o(p, {"3 0 - 85 80 5 0 100 30 30 -20 Hidden", "1 1 0 95 85 10 5 125 40 40 -40 Alpha"});
        ASSERT_TRUE(o.open);
        auto &t = o.t;
        PanelScreen &s = *o.screen;
        ASSERT_TRUE(s.waitSensor("Alpha"));
        // If list rows were taken for record numbers, the entries would show Hidden's 85, 80, 5
        // and 0 here.
        EXPECT_TRUE(s.waitValues({"95", "85", "10", "5"}, "Alpha's values"));
        EXPECT_EQ(s.box(), "[ ]");
        EXPECT_FALSE(s.boxDisabled());
        EXPECT_TRUE(s.threshold(UF).disabled); // not monitored
        t->send(keys::Tab);
        t->send(keys::Space);
        // Marking the box enables the entries, and until then Tab would pass over upper fatal.
        ASSERT_TRUE(t->waitFor([&](const Term &) { return !s.threshold(UF).disabled; }, "entries enabled"));
        t->send(keys::Tab);
        s.retype("94");
        s.tabs(4);
        t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(stored(o.box, p, "Alpha"), (std::vector<std::string> {"1", "94", "85", "10", "5"}));
        // The edit went to Alpha's record, not to record 0; Hidden keeps its "-" and its four
        // values.
        EXPECT_EQ(stored(o.box, p, "Hidden"), (std::vector<std::string> {"-", "85", "80", "5", "0"}));
    }
}

} // namespace
