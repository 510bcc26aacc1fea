// The off-line maintenance panel as an administrator uses it on a 3.8 agent:
// SOVmonsetup in a pseudo-terminal over a sandboxed tree whose "reboot" only
// records that it ran; checked on the screen, in the stand-in's mode requests
// and in its reboot record.
#include "tests/tui/oflmu_screen.h"

#include <gtest/gtest.h>

#include <termios.h>

namespace {

using namespace oflmu;
using Requests = std::vector<std::string>;

using OflmuPanel = oflmu::Test;

TEST_F(OflmuPanel, OkRequestsWhatTheBoxesSay)
{
    // Each row gives the stored mode, the mark it must produce on the next-boot box, whether the
    // user flips that box, and the one request OK must send.
    struct Case {
        const char *what;
        const char *mode; // stored before the panel opens
        const char *startsWith;
        bool toggleNextBoot;
        const char *request;
    };
    const Case cases[] = {
        {"mode 1: ticked, OK as it is", "1 1", "[*]", false, "1 1"},
        {"mode 0: ticked by the user", "0 0", "[ ]", true, "1 1"},
        {"mode 1: cleared by the user", "1 1", "[*]", true, "0 0"},
        {"a pending reboot into the utility counts as mode 1", "17 1", "[*]", false, "1 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The sandbox is shared by all rows, so the log is emptied to make requests() see this
        // row's request alone. The reboot record is not emptied, so the zero expected below covers
        // the earlier rows too.
        box.writeFile("log/SOVagent.log", "");
        state(std::string("installed 1\nmode ") + c.mode + "\n");
        Screen s(box);
        ASSERT_TRUE(s.open());
        // The second box starts clear in every row, even where the second stored number is 1: that
        // number does not drive the reboot-now box.
        ASSERT_TRUE(s.waitBoxes(c.startsWith, "[ ]", "boxes as stored"));
        EXPECT_FALSE(s.disabled("OFLMU_CHECK1_ID"));
        EXPECT_FALSE(s.disabled("OFLMU_CHECK2_ID"));
        if (c.toggleNextBoot) {
            // The focus starts on the next-boot box, so Space flips it without a Tab.
            s.t->send(keys::Space);
            // The expected mark is the opposite of the starting one. Making one side a std::string
            // compares the characters and not the pointers.
            ASSERT_TRUE(s.waitBoxes(c.startsWith == std::string("[*]") ? "[ ]" : "[*]", "[ ]", "box toggled"));
        }
        // From the next-boot box, one Tab reaches the reboot-now box and the second reaches OK.
        s.tabs(2);
        s.t->send(keys::Enter);
        ASSERT_TRUE(s.waitClosed());
        EXPECT_EQ(requests(box), Requests {c.request});
        EXPECT_EQ(reboots(box), 0u);
        ASSERT_TRUE(s.quit());
    }
}

TEST_F(OflmuPanel, ConfirmedRebootRequests17And1RunsRebootOnceAndStaysOpen)
{
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "a new tree: both clear"));
    s.tabs(1);
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[ ]", "[*]", "reboot now ticked"));
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitConfirmation());
    EXPECT_EQ(requests(box), Requests {});
    s.t->send(keys::Enter); // its OK has the focus
    ASSERT_TRUE(s.t->waitFor([&](const Term &) { return reboots(box) > 0; }, "the stand-in reboot run"));
    ASSERT_TRUE(s.waitPanelAlone(text("OFLMU_REBOOTNOW_ID")));
    EXPECT_EQ(requests(box), Requests {"17 1"});
    EXPECT_EQ(reboots(box), 1u);
    EXPECT_NE(box.readFile(kStateFile).value_or("").find("mode 17 1\n"), std::string::npos);

    // Still open: Cancel closes it, and nothing more is requested or run.
    // Keys that reach the terminal before the console has put it back in
    // raw mode after the reboot command go through the line discipline (a
    // Return becomes a line feed no button takes): wait for raw mode.
    ASSERT_TRUE(s.t->waitFor(
        [](const Term &t) {
            const auto modes = t.ttyModes();
            return modes && (modes->c_lflag & ICANON) == 0;
        },
        "the terminal back in raw mode after the reboot command"));
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(requests(box), Requests {"17 1"});
    EXPECT_EQ(reboots(box), 1u);
    EXPECT_EQ(box.log().find("System reboot failed"), std::string::npos);
}

TEST_F(OflmuPanel, DeclinedRebootRequestsTheNextBootAndCloses)
{
    struct Case {
        const char *what;
        std::string_view keys; // on the confirmation, its OK focused
    };
    // On the confirmation, the Tab moves from OK to Cancel and the carriage return presses it.
    // Ctrl-O must have the same effect from wherever the focus is.
    const Case cases[] = {{"its Cancel", "\t\r"}, {"Ctrl-O", keys::CtrlO}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        box.writeFile("log/SOVagent.log", "");
        // The previous row ended with a request for mode 1, so the mode is put back to 0 for both
        // boxes to start clear again.
        state("installed 1\nmode 0 0\n");
        Screen s(box);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "both clear"));
        s.tabs(1);
        s.t->send(keys::Space);
        ASSERT_TRUE(s.waitBoxes("[ ]", "[*]", "reboot now ticked"));
        s.tabs(1);
        s.t->send(keys::Enter);
        ASSERT_TRUE(s.waitConfirmation());
        s.t->send(c.keys);
        ASSERT_TRUE(s.waitClosed());
        // 1 and 1 although the next-boot box is clear.
        EXPECT_EQ(requests(box), Requests {"1 1"});
        EXPECT_EQ(reboots(box), 0u);
        ASSERT_TRUE(s.quit());
    }
}

TEST_F(OflmuPanel, AFailedSetShowsItsMessageRunsNoRebootAndStaysOpen)
{
    // With this fault the request is still logged but reported as failed, which is why requests()
    // can show what was attempted.
    faults("OFLMUSetMode\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "both clear"));
    s.tabs(1);
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[ ]", "[*]", "reboot now ticked"));
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitConfirmation());
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitMessage(text("TITTLE_OFLMU_ID"), text("OFLMUERR_SET_ID")));
    ASSERT_TRUE(s.dismiss(text("OFLMUERR_SET_ID")));
    ASSERT_TRUE(s.waitPanelAlone(text("OFLMUERR_SET_ID")));
    EXPECT_EQ(requests(box), Requests {"17 1"});
    // The reboot depends on the mode having been set: running it after a failed request would
    // restart the machine without the utility boot in place.
    EXPECT_EQ(reboots(box), 0u);

    // Without the reboot the same: the message, and the panel stays.
    s.t->send(keys::BackTab);
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "reboot now cleared"));
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitMessage(text("TITTLE_OFLMU_ID"), text("OFLMUERR_SET_ID")));
    ASSERT_TRUE(s.dismiss(text("OFLMUERR_SET_ID")));
    ASSERT_TRUE(s.waitPanelAlone(text("OFLMUERR_SET_ID")));
    // The log was not emptied in between, so both attempts appear in order. The outer parentheses
    // keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(requests(box), (Requests {"17 1", "0 0"}));
    EXPECT_EQ(reboots(box), 0u);
}

TEST_F(OflmuPanel, AFailingRebootIsShownAndLogged)
{
    faults("reboot\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "both clear"));
    s.tabs(1);
    // No wait is needed for the tick: the confirmation below appears only if the box was marked
    // when OK was pressed.
    s.t->send(keys::Space);
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitConfirmation());
    s.t->send(keys::Enter);
    const std::string failed = "The call to reboot failed.";
    // Pins the template behind the literal above, so a changed text is reported here and not as a
    // timeout while waiting for the message.
    ASSERT_EQ(text("FUNC_CALL_ERR"), "The call to %s failed.");
    ASSERT_TRUE(s.waitMessage("Error", failed));
    EXPECT_EQ(reboots(box), 1u);
    EXPECT_EQ(requests(box), Requests {"17 1"});
    EXPECT_NE(box.log().find("level=0x1 oflmu_ipmi:"), std::string::npos) << box.log();
    EXPECT_NE(box.log().find("System reboot failed: exit status 1."), std::string::npos) << box.log();
    ASSERT_TRUE(s.dismiss(failed));
    ASSERT_TRUE(s.waitPanelAlone(failed));
    // The user can take the utility's boot back.
    s.t->send(keys::BackTab);
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[ ]", "[ ]", "reboot now cleared"));
    s.tabs(1);
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(requests(box), (Requests {"17 1", "0 0"}));
    EXPECT_EQ(reboots(box), 1u);
}

TEST_F(OflmuPanel, NotInstalledShowsDisabledBoxesAndOkRequestsNothing)
{
    // The stored mode is 1 although the utility is not installed: the box must show its tick and
    // still be disabled.
    state("installed 0\nmode 1 1\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.waitBoxes("[*]", "[ ]", "boxes as stored"));
    EXPECT_TRUE(s.disabled("OFLMU_CHECK1_ID"));
    EXPECT_TRUE(s.disabled("OFLMU_CHECK2_ID"));
    // The boxes take no focus: OK has it, and Space cannot reach a box.
    s.t->send(keys::Enter);
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(requests(box), Requests {});
    EXPECT_EQ(reboots(box), 0u);
}

TEST_F(OflmuPanel, UnreadableSettingsShowTheirBoxAndNoWindow)
{
    struct Case {
        const char *fault;
        std::string title;
        std::string message;
    };
    const Case cases[] = {
        {"GetInstallStatus", "Error", "The call to GetInstallStatus failed."},
        {"GetUtlBootMode", text("TITTLE_OFLMU_ID"), text("OFLMUERR_GET_ID")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        faults(std::string(c.fault) + "\n");
        Screen s(box);
        // Waits for the error text and not for the panel's label, since the label must never
        // appear when a read fails.
        ASSERT_TRUE(s.choose(c.message));
        ASSERT_TRUE(s.waitMessage(c.title, c.message));
        EXPECT_FALSE(s.t->contains(text("OFLMU_OFFLINE_ID")));
        ASSERT_TRUE(s.dismiss(c.message));
        ASSERT_TRUE(s.waitClosed());
        EXPECT_FALSE(s.t->contains(text("OFLMU_CHECK1_ID")));
        ASSERT_TRUE(s.quit());
    }
    // The log is not emptied between the rows, so this covers both faults.
    EXPECT_EQ(requests(box), Requests {});
}

TEST_F(OflmuPanel, HotKeysDoNotCloseThePanel)
{
    state("installed 1\nmode 1 1\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.waitBoxes("[*]", "[ ]", "boxes as stored"));
    // Ctrl-O leaves the console when pressed in the menu and declines the reboot confirmation, but
    // on the panel itself it must do nothing.
    s.t->send(keys::CtrlO);
    s.t->send(keys::CtrlA);
    s.t->send(keys::F12);
    // The three keys are read before this marker: the box it ticks shows the
    // panel still runs and kept its boxes.
    s.tabs(1);
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[*]", "[*]", "second box ticked after the hot keys"));
    s.t->send(keys::Space);
    ASSERT_TRUE(s.waitBoxes("[*]", "[ ]", "second box cleared"));
    // From the second box, two Tabs pass OK and land on Cancel.
    s.tabs(2);
    s.t->send(keys::Enter); // Cancel
    ASSERT_TRUE(s.waitClosed());
    EXPECT_EQ(requests(box), Requests {});
    EXPECT_EQ(reboots(box), 0u);
}

} // namespace
