// The RAID controller panel as an administrator uses it: raidsvcsetup
// -install writes the daemon's settings file, SOVmonsetup in a
// pseudo-terminal reads and changes its interval; checked on the screen, in
// the settings file and in the agent log.
#include "tests/tui/entry_panel_screen.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

using namespace sovtest;
using console::text;

const std::string kSettings = "data/sovraidmon.inf";
const std::string kRaidSvcSetup = Sandbox::agentPath("bin/raidsvcsetup");

const console::EntryPanel kMylex {"MAIN_TABNAME_MYLEX_ID", 6, "TITTLE_MYLEX_ID", {"CPU_SAMPLE_ID"}};

std::string rangeText()
{
    // Each search finds the first "%d" still in the text, so the lower bound must be filled in
    // before the upper one. A message with fewer than two placeholders makes replace throw
    // std::out_of_range.
    std::string t = text("MYLEXERR_INTERVAL_ID");
    t.replace(t.find("%d"), 2, "10");
    t.replace(t.find("%d"), 2, "3600");
    return t;
}

std::string withCycle(std::string settings, const std::string &cycle)
{
    // The nine characters include the newline, so a line such as Cycle=600 does not match. Given
    // "120", the line becomes Cycle=120 and every other byte stays. Without a match replace
    // throws; RaidTree checks beforehand that the line is there.
    settings.replace(settings.find("Cycle=60\n"), 9, "Cycle=" + cycle + "\n");
    return settings;
}

// A tree on which raidsvcsetup -install has run; installed holds the file.
class RaidTree {
public:
    RaidTree()
    {
        RunResult r = box.run({kRaidSvcSetup, "-install"}, {}, false);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // A missing file becomes an empty string, which the next check then reports. The checks
        // are EXPECTs because ASSERT macros cannot be used in a constructor, so the test body
        // still runs after a failure here.
        installed = box.readFile(kSettings).value_or("");
        EXPECT_NE(installed.find("\nCycle=60\n"), std::string::npos) << installed;
    }
    Sandbox box;
    std::string installed;
};

TEST(MylexPanel, ANewTreeHasNoSettingsFileUntilTheInstallerRan)
{
    Sandbox box;
    console::EntryPanelScreen s(box, kMylex);
    ASSERT_TRUE(s.choose("Can't open sovraidmon.inf!"));
    ASSERT_TRUE(s.acknowledge("Can't open sovraidmon.inf!", "Error"));
    // Only the message: the panel's window never opens, the menu is back.
    EXPECT_FALSE(s.t->contains(s.title()));
    ASSERT_TRUE(s.reopen("Can't open sovraidmon.inf!"));
}

TEST(MylexPanel, AfterTheInstallerThePanelShowsItsIntervalAndOkUnchangedCallsNothing)
{
    RaidTree raid;
    console::EntryPanelScreen s(raid.box, kMylex);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.entry(0), "60");
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(raid.box.readFile(kSettings), raid.installed);
    // An equal file could also come from writing the same value back; the absence of a daemon line
    // in the log shows that no reload was asked for either.
    EXPECT_EQ(raid.box.log().find("SOVraidmon"), std::string::npos) << raid.box.log();
}

TEST(MylexPanel, TheServiceRefusesFiveAndStores120KeepingEveryOtherByte)
{
    RaidTree raid;
    console::EntryPanelScreen s(raid.box, kMylex);
    ASSERT_TRUE(s.open());
    // 5 is below the lower bound of 10 that rangeText puts into the message. The refusal must
    // leave the panel open, since 120 is typed into the same window afterwards.
    ASSERT_TRUE(s.type(0, "5"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.acknowledge(rangeText(), s.title()));
    EXPECT_EQ(raid.box.readFile(kSettings), raid.installed);
    ASSERT_TRUE(s.type(0, "120"));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    // The whole file is compared, so a lost comment, a reordered section or a changed line ending
    // fails as surely as a wrong cycle.
    EXPECT_EQ(raid.box.readFile(kSettings), withCycle(raid.installed, "120"));
    EXPECT_NE(raid.box.log().find("SOVraidmon reload: Cycle=120"), std::string::npos) << raid.box.log();

    ASSERT_TRUE(s.reopen(s.title()));
    EXPECT_EQ(s.entry(0), "120");
}

TEST(MylexPanel, ABrokenSettingsFileIsAFailedRead)
{
    Sandbox box;
    box.writeFile(kSettings, "[Linux common]\nCycle=60\n");
    console::EntryPanelScreen s(box, kMylex);
    // The position is looked up in a second copy of the text. With "The call to %s failed." the
    // result is "The call to Mylex_ReadThresholdFromFile failed.", a different message from the
    // one for an absent file.
    const std::string failed =
        text("FUNC_CALL_ERR").replace(text("FUNC_CALL_ERR").find("%s"), 2, "Mylex_ReadThresholdFromFile");
    ASSERT_TRUE(s.choose(failed));
    ASSERT_TRUE(s.acknowledge(failed, "Error"));
    EXPECT_FALSE(s.t->contains(s.title()));
}

TEST(MylexPanel, WriteAndDaemonFailuresKeepThePanelOpen)
{
    struct Case {
        const char *name;
        const char *faults; // null: the file is deleted while the panel is open
        const char *message;
        // Whether the new cycle is in the file although the panel reported an error.
        bool written;
    };
    const Case cases[] = {
        {"the file is gone", nullptr, "STORERR_WRITE_ID", false},
        {"the file cannot be written", "ResetMylexService:-2\n", "STORERR_WRITE_ID", false},
        {"the daemon cannot be told", "ResetMylexService:-1\n", "STORERR_DAEMON_ID", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RaidTree raid;
        if (c.faults != nullptr)
            raid.box.writeFile("standin/faults", c.faults);
        console::EntryPanelScreen s(raid.box, kMylex);
        ASSERT_TRUE(s.open());
        // The file can go only after the panel has opened, because without it the window never
        // appears.
        if (c.faults == nullptr)
            std::filesystem::remove(raid.box.path(kSettings));
        ASSERT_TRUE(s.type(0, "120"));
        ASSERT_TRUE(s.press(s.ok()));
        ASSERT_TRUE(s.acknowledge(text(c.message), s.title()));
        // 130 differs from both 60 and 120 and is then cancelled, so it would show up in the
        // comparison below if Cancel saved it.
        ASSERT_TRUE(s.stillOpen(0, "130"));
        ASSERT_TRUE(s.press(s.cancel()));
        ASSERT_TRUE(s.closed());
        if (c.faults == nullptr) {
            EXPECT_FALSE(raid.box.exists(kSettings)); // no file holding only the cycle
        } else {
            // The settings are written before the daemon is told: a failed notification leaves
            // Cycle=120 in place, while a failed write leaves the installed bytes.
            EXPECT_EQ(raid.box.readFile(kSettings), c.written ? withCycle(raid.installed, "120") : raid.installed);
        }
    }
}

TEST(MylexPanel, LeavingWithoutOkWritesNothing)
{
    for (std::string_view key : {std::string_view {}, keys::CtrlO}) {
        SCOPED_TRACE(key.empty() ? "Cancel" : "Ctrl-O");
        RaidTree raid;
        console::EntryPanelScreen s(raid.box, kMylex);
        ASSERT_TRUE(s.open());
        // The entry is edited first, so that a save on the way out would change the file.
        ASSERT_TRUE(s.type(0, "120"));
        if (key.empty())
            ASSERT_TRUE(s.press(s.cancel()));
        else
            s.t->send(key);
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(raid.box.readFile(kSettings), raid.installed);
    }
}

} // namespace
