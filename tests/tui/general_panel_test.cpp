// The General panel as an administrator uses it: SOVmonsetup in a
// pseudo-terminal over a sandboxed agent tree whose SNMP daemon
// configuration is the tree's own standin/snmpd.conf; checked on the screen
// and in the registry store afterwards.
#include "tests/tui/general_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

namespace {

using namespace general;

const std::string kSnmpKey = "SOFTWARE/MIROVAN/SOVAgent/SNMP";
const std::string kAgentDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/";

const std::string kRackKey = "SOFTWARE/MIROVAN/SOVAgent/RACK";

// A stored value as the store holds it, or "absent".
std::string stored(const Sandbox &box, const std::string &key, const char *name)
{
    return box.registry(key, name).value_or("absent");
}

// Rack ID | enable permit | community
std::string storedSettings(const Sandbox &box)
{
    return stored(box, kRackKey, "RackID") + " | " + stored(box, kSnmpKey, "Enable") + " " +
           stored(box, kSnmpKey, "Permit") + " | " + stored(box, kSnmpKey, "Community");
}

void setConf(const Sandbox &box, const std::string &conf) { box.writeFile("standin/snmpd.conf", conf); }

// The stand-in's log line of a community write.
const std::string kCommunityStored = "SNMP community stored";

// SNMP on with the registry's own community "private", which the
// configuration does not define.
void agentsOwnCommunity(const Sandbox &box, const std::string &conf)
{
    setConf(box, conf);
    box.setRegistry(kSnmpKey, "Enable", "DWORD", "1");
    box.setRegistry(kSnmpKey, "Community", "SZ", "private");
}

TEST(GeneralPanel, TheRegistrysOwnCommunityIsListedFirstButNotAcceptedOnOk)
{
    Sandbox box;
    agentsOwnCommunity(box, "rocommunity public default\ncom2sec -Cn ctx sec default monitor\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.enableMark(), "*");
    EXPECT_EQ(s.community(), "private");
    // The list is private, public, monitor, and nothing past its ends.
    ASSERT_TRUE(s.choose(1, "public"));
    ASSERT_TRUE(s.choose(1, "monitor"));
    ASSERT_TRUE(s.choose(1, "monitor"));
    ASSERT_TRUE(s.choose(-2, "private"));
    ASSERT_TRUE(s.choose(-1, "private"));

    ASSERT_TRUE(s.typeRack("R-7"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(kNotContained, text("TITTLE_GENERAL_ID")));
    // The window stays; the rack ID and the flags are written, the community
    // is not.
    EXPECT_TRUE(s.t->contains(text("GENERAL_RACK_ID")));
    EXPECT_EQ(storedSettings(box), "R-7 | 1 0 | private");
    EXPECT_EQ(box.log().find(kCommunityStored), std::string::npos) << box.log();

    ASSERT_TRUE(s.choose(2, "monitor"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSettings(box), "R-7 | 1 0 | monitor");
}

TEST(GeneralPanel, ARefusedCommunityLeavesTheRackIdAndFlagsWrittenAndEachOkWritesThemAgain)
{
    Sandbox box;
    agentsOwnCommunity(box, "rocommunity public\nrocommunity monitor\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.togglePermit("*"));
    ASSERT_TRUE(s.typeRack("R-2"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(kNotContained, text("TITTLE_GENERAL_ID")));
    EXPECT_TRUE(s.t->contains(text("GENERAL_RACK_ID")));
    EXPECT_EQ(storedSettings(box), "R-2 | 1 1 | private");

    // Changed again and refused again: written again.
    ASSERT_TRUE(s.togglePermit(" "));
    ASSERT_TRUE(s.typeRack("R-3"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(kNotContained, text("TITTLE_GENERAL_ID")));
    EXPECT_EQ(storedSettings(box), "R-3 | 1 0 | private");
    EXPECT_EQ(box.log().find(kCommunityStored), std::string::npos) << box.log();

    // Cancel keeps what the refused OKs wrote.
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSettings(box), "R-3 | 1 0 | private");
}

TEST(GeneralPanel, TheAgentsOwnCommunityAddedInFrontIsRefusedEvenWhenTheConfigurationListsItToo)
{
    // The service reports the registry's community ("public", not stored)
    // as missing while the configuration lists it: the list is public (the
    // agent's own, added), public, private, monitor. The choice is judged by
    // its entry, not by its name.
    Sandbox box;
    box.writeFile("standin/faults", "TestCurrentSameasBefore\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.community(), "public");
    ASSERT_TRUE(s.choose(3, "monitor"));
    ASSERT_TRUE(s.choose(-3, "public"));
    ASSERT_TRUE(s.toggleEnable("*"));
    ASSERT_TRUE(s.typeRack("R-5"));
    s.press(kOk);
    ASSERT_TRUE(s.acknowledge(kNotContained, text("TITTLE_GENERAL_ID")));
    EXPECT_EQ(storedSettings(box), "R-5 | 1 0 | absent");

    // The configured entry of the same name is accepted.
    ASSERT_TRUE(s.choose(1, "public"));
    ASSERT_TRUE(s.choose(1, "private"));
    ASSERT_TRUE(s.choose(-1, "public"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSettings(box), "R-5 | 1 0 | public");
}

TEST(GeneralPanel, AConfiguredCommunityOpensOnItsEntryWithNothingAdded)
{
    Sandbox box;
    setConf(box, "# the daemon's communities\nrocommunity public\nrwcommunity6 monitor fe80::/10\n");
    box.setRegistry(kSnmpKey, "Enable", "DWORD", "1");
    box.setRegistry(kSnmpKey, "Community", "SZ", "monitor");
    Screen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.community(), "monitor");
    ASSERT_TRUE(s.choose(-1, "public"));
    ASSERT_TRUE(s.choose(-1, "public"));
    ASSERT_TRUE(s.choose(2, "monitor"));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSettings(box), " | 1 0 | monitor");
}

TEST(GeneralPanel, ThePermitBoxFollowsTheEnableBox)
{
    Sandbox box;
    // Stored permit without enable: shown clear and disabled.
    box.setRegistry(kSnmpKey, "Enable", "DWORD", "0");
    box.setRegistry(kSnmpKey, "Permit", "DWORD", "1");
    Screen s(box);
    ASSERT_TRUE(s.open());
    EXPECT_EQ(s.enableMark(), " ");
    EXPECT_EQ(s.permitMark(), " ");
    EXPECT_FALSE(s.permitEnabled());

    ASSERT_TRUE(s.toggleEnable("*"));
    EXPECT_EQ(s.permitMark(), " ");
    ASSERT_TRUE(s.togglePermit("*"));
    // Clearing enable clears the permit mark on the screen and disables it:
    // Tab goes from the enable box straight to the list.
    ASSERT_TRUE(s.toggleEnable(" "));
    EXPECT_EQ(s.permitMark(), " ");
    ASSERT_TRUE(s.focus(kCommunity));
    // Ticked again, permit is enabled and still clear.
    ASSERT_TRUE(s.toggleEnable("*"));
    EXPECT_EQ(s.permitMark(), " ");
    ASSERT_TRUE(s.focus(kPermit));
    ASSERT_TRUE(s.toggleEnable(" "));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    // Without SNMP the community is not written.
    EXPECT_EQ(storedSettings(box), " | 0 0 | absent");
}

TEST(GeneralPanel, ARackIdTypedLongerThan255IsStoredCut)
{
    Sandbox box;
    const std::string typed = std::string(255, 'r') + std::string(45, 'x');
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.typeRack(typed));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(storedSettings(box), std::string(255, 'r') + " | 0 0 | absent");
    EXPECT_NE(box.log().find("rack ID \"" + std::string(255, 'r') + "\" applied"), std::string::npos) << box.log();

    // The panel opens again on what was stored, whatever its length.
    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.rackShown(), std::string(kRackEntryWidth, 'r'));
}

TEST(GeneralPanel, ARackIdOfTwoByteCharactersIsStoredWholeAndStaysEditable)
{
    // 128 "é" are 256 bytes: the 128th does not fit and is not kept in half.
    auto accents = [](size_t count) {
        std::string out;
        for (size_t i = 0; i < count; ++i)
            out += "\xc3\xa9";
        return out;
    };
    Sandbox box;
    Screen s(box, "C.UTF-8");
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.typeRack(accents(128)));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, kRackKey, "RackID"), accents(127));

    // Reopened, the last character goes with one Backspace and a typed one
    // takes its place.
    ASSERT_TRUE(s.reopen());
    ASSERT_TRUE(s.typeRack("x", 1));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, kRackKey, "RackID"), accents(126) + "x");
}

TEST(GeneralPanel, AFailedReadShowsTheErrorAndNoWindow)
{
    for (const char *fault : {"GetCurrentRackId", "GetSnmpFlagsfromReg", "GetCommunityNamefromReg"}) {
        SCOPED_TRACE(fault);
        Sandbox box;
        box.writeFile("standin/faults", std::string(fault) + "\n");
        Screen s(box);
        ASSERT_TRUE(s.t->waitText(text("TITTLE_MAIN_ID")));
        const std::string general = text("MAIN_TABNAME_GENERAL_ID");
        ASSERT_TRUE(s.t->waitFor([&](const Term &t) { return console::highlightedEntry(t) == general; }, "tab"));
        s.t->send(keys::Enter);
        ASSERT_TRUE(s.acknowledge(text("HWERR_OPEN_ID"), "Error"));
        EXPECT_FALSE(s.t->contains(text("TITTLE_GENERAL_ID")));
        EXPECT_FALSE(s.t->contains(text("GENERAL_RACK_ID")));
        EXPECT_TRUE(s.t->waitFor([&](const Term &t) { return console::highlightedEntry(t) == general; }, "menu"));
    }
}

TEST(GeneralPanel, AFailedWriteIsShownAndTheLaterWritesStillHappen)
{
    struct Case {
        const char *fault;
        const char *stored;
    };
    const Case cases[] = {
        {"ApplyRackmount", "absent | 1 1 | monitor"},
        {"SetSnmpFlagstoReg", "R-9 | absent absent | monitor"},
        {"SetCommunityNametoReg", "R-9 | 1 1 | absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        Sandbox box;
        setConf(box, "rocommunity public\nrocommunity monitor\n");
        box.writeFile("standin/faults", std::string(c.fault) + "\n");
        Screen s(box);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.toggleEnable("*"));
        ASSERT_TRUE(s.togglePermit("*"));
        ASSERT_TRUE(s.choose(1, "monitor"));
        ASSERT_TRUE(s.typeRack("R-9"));
        s.press(kOk);
        ASSERT_TRUE(s.acknowledge(text("HWERR_OPEN_ID"), "Error"));
        ASSERT_TRUE(s.closed());
        EXPECT_EQ(storedSettings(box), c.stored);
    }
}

TEST(GeneralPanel, CtrlOAndCtrlAWriteNothing)
{
    for (std::string_view key : {keys::CtrlO, keys::CtrlA}) {
        SCOPED_TRACE(key == keys::CtrlO ? "Ctrl-O" : "Ctrl-A");
        Sandbox box;
        Screen s(box);
        ASSERT_TRUE(s.open());
        ASSERT_TRUE(s.toggleEnable("*"));
        ASSERT_TRUE(s.choose(1, "private"));
        ASSERT_TRUE(s.typeRack("R-1"));
        s.t->send(key);
        ASSERT_TRUE(s.closed());
        EXPECT_FALSE(box.exists(kAgentDir + "SNMP"));
        EXPECT_FALSE(box.exists(kAgentDir + "RACK"));
    }
}

TEST(GeneralPanel, EnterInTheListAndF12LeaveThePanelOpen)
{
    Sandbox box;
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.choose(1, "private"));
    s.t->send(keys::Enter);
    s.t->send(keys::F12);
    // The form runs on: the list still answers, and nothing was written.
    ASSERT_TRUE(s.choose(1, "monitor"));
    EXPECT_TRUE(s.t->contains(text("TITTLE_GENERAL_ID")));
    EXPECT_FALSE(box.exists(kAgentDir + "SNMP"));
    s.press(kCancel);
    ASSERT_TRUE(s.closed());
    EXPECT_FALSE(box.exists(kAgentDir + "SNMP"));
    EXPECT_FALSE(box.exists(kAgentDir + "RACK"));
}

TEST(GeneralPanel, TheCommunityIsNeverLoggedAndStoredForRootOnly)
{
    const std::string secret = "Zq7-secret";
    const std::string tooLong = "L" + std::string(39, 'q');
    Sandbox box;
    setConf(box, "rocommunity public\nrocommunity " + tooLong + "\nrwcommunity " + secret + "\n");
    Screen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.toggleEnable("*"));
    // The 40-character name is not offered: public, then the secret.
    ASSERT_TRUE(s.choose(1, secret));
    ASSERT_TRUE(s.choose(1, secret));
    s.press(kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(stored(box, kSnmpKey, "Community"), secret);
    struct stat st {};
    ASSERT_EQ(::stat(box.path(kAgentDir + "SNMP/V_COMMUNITY").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);

    // Open again (the registry's name read back), then leave.
    ASSERT_TRUE(s.reopen());
    EXPECT_EQ(s.community(), secret);
    s.press(kCancel);
    ASSERT_TRUE(s.closed());

    const std::string log = box.log();
    EXPECT_NE(log.find("line 2: community longer than 31 characters"), std::string::npos) << log;
    EXPECT_EQ(log.find(secret), std::string::npos) << log;
    EXPECT_EQ(log.find(tooLong), std::string::npos) << log;
}

} // namespace
