// The general settings model, over the stand-in SNMP and rack service in a
// scratch tree.
#include "settings/general.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace settings::general;

// The trailing slash lets a value's path be formed by appending, so SNMP/V_COMMUNITY lands below
// the agent's key in the scratch tree.
const std::string kAgentKey = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/";

// The list as "position:name ...".
std::string describe(const std::vector<std::string> &names)
{
    std::string out;
    // The separator depends on whether anything has been written yet, so the first entry gets no
    // leading space: a and b become "0:a 1:b", and an empty list gives an empty string.
    for (size_t i = 0; i < names.size(); ++i)
        out += (out.empty() ? "" : " ") + std::to_string(i) + ":" + names[i];
    return out;
}

// A list's records as "index:name ...".
std::string describe(const SOV_COMMUNITY *head)
{
    std::string out;
    // The number printed is the one stored in the record, not a count kept by the loop. A record
    // whose index no longer equals its place in the list therefore shows up in the compared
    // string.
    for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next)
        out += (out.empty() ? "" : " ") + std::to_string(r->index) + ":" + r->name;
    return out;
}

// Unwraps the variant that Load returns for tests expecting success. A message is reported as a
// non-fatal failure and an empty Loaded is returned, so the calling test runs on. The fatal FAIL
// macro can't be used here because it returns without a value.
Loaded load()
{
    auto read = Load();
    if (auto *failed = std::get_if<settings::Message>(&read)) {
        ADD_FAILURE() << "load failed: " << failed->textId;
        return {};
    }
    return std::get<Loaded>(std::move(read));
}

TEST(GeneralDecisions, PermitIsNeverTickedWithoutEnable)
{
    struct Case {
        SOV_SNMP_FLAGS stored;
        char enableMark;
        char permitMark;
        SOV_SNMP_FLAGS shown;   // FlagsShown(stored)
        SOV_SNMP_FLAGS written; // FlagsOf(the boxes)
    };
    const Case cases[] = {
        {{0, 1}, ' ', '*', {0, 0}, {0, 0}},
        {{1, 1}, '*', '*', {1, 1}, {1, 1}},
        {{1, 0}, '*', ' ', {1, 0}, {1, 0}},
        {{0, 0}, ' ', ' ', {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.enable) + " " + std::to_string(c.stored.permit));
        const SOV_SNMP_FLAGS shown = FlagsShown(c.stored);
        EXPECT_EQ(shown.enable, c.shown.enable);
        EXPECT_EQ(shown.permit, c.shown.permit);
        const SOV_SNMP_FLAGS written = FlagsOf({c.enableMark == '*', c.permitMark == '*', "", 0, ""});
        EXPECT_EQ(written.enable, c.written.enable);
        EXPECT_EQ(written.permit, c.written.permit);
    }
}

TEST(GeneralDecisions, TheRackIdIsTheEntrysFirst255Characters)
{
    // One entry lies beyond the limit and one exactly on it, so a cut that is off by one fails one
    // of the two. Short and empty entries must come back as they are.
    EXPECT_EQ(RackIdOf(std::string(300, 'r')), std::string(255, 'r'));
    EXPECT_EQ(RackIdOf(std::string(255, 'r')), std::string(255, 'r'));
    EXPECT_EQ(RackIdOf("R-12"), "R-12");
    EXPECT_EQ(RackIdOf(""), "");
}

// "é" is two bytes: 128 of them do not fit 255 bytes, and the 128th must not
// be kept in half.
std::string accents(size_t count)
{
    // The result is twice count bytes long: 127 characters take 254 bytes and 128 take 256, one
    // more than a rack ID may hold.
    std::string out;
    for (size_t i = 0; i < count; ++i)
        out += "\xc3\xa9";
    return out;
}

TEST(GeneralDecisions, TheRackIdIsCutAtTheLastWholeCharacterWithin255Bytes)
{
    struct Case {
        const char *what;
        std::string entry;
        std::string stored;
    };
    // The padding puts the last character on the limit. 253 + 3 and 252 + 4 both make 256 bytes,
    // so that character is dropped whole and fewer than 255 bytes remain. 252 + 3 is exactly 255,
    // so it stays and only the x after it goes.
    const Case cases[] = {
        {"128 two-byte characters", accents(128), accents(127)},
        {"127 fit whole", accents(127), accents(127)},
        {"a three-byte character across the end", std::string(253, 'r') + "\xe3\x81\x82", std::string(253, 'r')},
        {"a four-byte character across the end", std::string(252, 'r') + "\xf0\x9f\x97\x84", std::string(252, 'r')},
        {"one ending exactly at 255", std::string(252, 'r') + "\xe3\x81\x82x", std::string(252, 'r') + "\xe3\x81\x82"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RackIdOf(c.entry), c.stored) << c.what;
}

TEST(GeneralDecisions, ARecordAddedInFrontKeepsIndexEqualToPosition)
{
    CommunityList list;
    // Names go in back to front: monitor enters with index 0 and must be renumbered to 1 when
    // public is put before it.
    for (const char *name : {"monitor", "public"}) {
        ASSERT_TRUE(AddInFront(list, name));
    }
    EXPECT_EQ(describe(list.head), "0:public 1:monitor");
    // A third record shows that the whole tail is renumbered, not just the old head: public moves
    // from 0 to 1 and monitor from 1 to 2.
    ASSERT_TRUE(AddInFront(list, "private"));
    EXPECT_EQ(describe(list.head), "0:private 1:public 2:monitor");
    const std::vector<std::string> names = NamesOf(list.head);
    EXPECT_EQ(describe(names), "0:private 1:public 2:monitor");
    EXPECT_EQ(ChosenName(names, 2), "monitor");
    EXPECT_EQ(ChosenName(names, 0), "private");
    // No entry has the position: the agent's default community.
    EXPECT_EQ(ChosenName(names, 3), "public");
    EXPECT_EQ(ChosenName({}, 0), "public");
}

// What the panel tells: the message's title and text (its ID, or the fixed
// text).
using Notice = std::string;
// A message without a title ID is recorded under "Error", which is where this prefix comes from.
const Notice kWriteFailed = "Error: HWERR_OPEN_ID";
const Notice kNotContained = "TITTLE_GENERAL_ID: The current community name isn't contained in snmpd.conf.";

// The returned notifier keeps a reference to the vector, so the vector must outlive it. Messages
// are appended in the order they are told, which lets a test compare the whole sequence.
settings::Notifier record(std::vector<Notice> &notices)
{
    return [&notices](const settings::Message &m) {
        notices.push_back((m.titleId.empty() ? "Error" : m.titleId) + ": " +
                          (m.textId.empty() ? m.fixedText : m.textId));
    };
}

class General : public ::testing::Test {
protected:
    // Only the file naming the configuration's path is written. The configuration itself is left
    // out, so a test that writes none runs without one.
    void SetUp() override { tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n"); }
    void setCommunity(const std::string &name) const
    {
        // The type name is padded to eight characters, the same width as in the DWORD values;
        // stored() relies on that width.
        tree.write(kAgentKey + "SNMP/V_COMMUNITY", "SZ      " + name + "\n");
    }
    // Reads a value straight from the tree, bypassing the model, so a test sees what was really
    // written. "absent" keeps a value that was not written apart from one written as an empty
    // string.
    std::string stored(const std::string &value) const
    {
        if (!std::filesystem::exists(tree.path(kAgentKey + value)))
            return "absent";
        // Drops the eight-character type column: "DWORD   1" followed by a newline leaves "1" once
        // the newline is removed below. A file shorter than eight characters would make substr
        // throw.
        std::string data = tree.read(kAgentKey + value).substr(8);
        if (!data.empty() && data.back() == '\n')
            data.pop_back();
        return data;
    }
    // Rack ID | enable permit | community
    std::string storedSettings() const
    {
        return stored("RACK/V_RACKID") + " | " + stored("SNMP/V_ENABLE") + " " + stored("SNMP/V_PERMIT") + " | " +
               stored("SNMP/V_COMMUNITY");
    }

    TempTree tree;
};

TEST_F(General, OpeningPlacesTheRegistrysCommunityAmongTheConfiguredOnes)
{
    struct Case {
        const char *name;
        const char *conf;     // null: no configuration file
        const char *registry; // null: not stored
        const char *list;
        const char *chosen;
        bool added;
    };
    // A registry name that the configuration lacks goes in front and sets added; one that it
    // defines, by rocommunity or com2sec, is chosen where it stands. With nothing configured the
    // list starts from public alone, so private becomes entry 0 and public entry 1.
    const Case cases[] = {
        {"a new tree", nullptr, nullptr, "0:public", "public", false},
        {"not configured", "rocommunity public\nrocommunity monitor\n", "private", "0:private 1:public 2:monitor",
         "private", true},
        {"the second configured", "rocommunity public\ncom2sec s default monitor\n", "monitor", "0:public 1:monitor",
         "monitor", false},
        {"nothing configured", "# nothing\n", "private", "0:private 1:public", "private", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one tree, so the registry and the configuration are removed first.
        // Otherwise a row with a null entry would see the previous row's file.
        std::filesystem::remove_all(tree.path("registry"));
        std::filesystem::remove(tree.path("standin/snmpd.conf"));
        if (c.conf != nullptr)
            tree.write("standin/snmpd.conf", c.conf);
        if (c.registry != nullptr)
            setCommunity(c.registry);
        const Loaded s = load();
        EXPECT_EQ(describe(s.communities), c.list);
        EXPECT_EQ(s.values.community, c.chosen);
        EXPECT_EQ(s.added, c.added);
    }
}

TEST_F(General, OpeningShowsTheStoredFlagsAndRackId)
{
    tree.write(kAgentKey + "SNMP/V_ENABLE", "DWORD   0\n");
    // Permit is stored as 1 while enable is 0, so the box must open unticked despite the stored
    // value.
    tree.write(kAgentKey + "SNMP/V_PERMIT", "DWORD   1\n");
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      Rack 7\n");
    const Loaded s = load();
    EXPECT_FALSE(s.values.enable);
    EXPECT_FALSE(s.values.permit);
    EXPECT_EQ(s.values.rackId, "Rack 7");
}

TEST_F(General, ALongRackIdIsStoredWholeCharactersOnlyAndABrokenStoredTailIsDropped)
{
    // Stored through OK: the characters that fit whole, nothing of the 128th.
    const Loaded s = load();
    Values edited = s.values;
    edited.rackId = accents(128);
    // The notifier fails the test on any message, so the cut has to happen silently and Store must
    // still report success.
    EXPECT_TRUE(Store(s, edited, [](const settings::Message &m) { ADD_FAILURE() << m.textId; }));
    EXPECT_EQ(stored("RACK/V_RACKID"), accents(127));
    EXPECT_EQ(load().values.rackId, accents(127));

    // A store already holding half a character at its end (written by a cut by
    // bytes) opens with the whole characters only, so the entry can be edited.
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      " + accents(127) + "\xc3\n");
    // 127 two-byte characters plus one stray lead byte make exactly 255 bytes, the length a cut by
    // bytes would leave. Loading has to remove that last byte.
    EXPECT_EQ(load().values.rackId, accents(127));
    // Here two bytes of a three-byte character are left over, so more than one trailing byte has
    // to go.
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      R\xe3\x81\n");
    EXPECT_EQ(load().values.rackId, "R");
    // Whole characters at the end are kept.
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      R\xe3\x81\x82\n");
    EXPECT_EQ(load().values.rackId, "R\xe3\x81\x82");
}

TEST_F(General, AFailedReadClosesThePanel)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    for (const char *fault : {"GetCurrentRackId", "GetSnmpFlagsfromReg", "GetCommunityNamefromReg"}) {
        SCOPED_TRACE(fault);
        // Each turn replaces the faults file, so just the named call fails. These three reads are
        // each fatal to Load, unlike the configuration read checked at the end.
        tree.write("standin/faults", std::string(fault) + "\n");
        // The list read before the failure is freed on the way out (the
        // sanitizer build reports any record left).
        const auto read = Load();
        ASSERT_TRUE(std::holds_alternative<settings::Message>(read));
        EXPECT_EQ(std::get<settings::Message>(read), settings::ErrorText("HWERR_OPEN_ID"));
    }
    // No community from the configuration: "public" alone.
    tree.write("standin/faults", "GetCommunityNamefromConf\n");
    EXPECT_EQ(describe(load().communities), "0:public");
}

TEST_F(General, OkWritesTheRackIdAndFlagsThenJudgesTheCommunity)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    struct Case {
        const char *name;
        const char *registry;
        std::string rack;
        char enableMark;
        char permitMark;
        long position;
        bool closes;
        std::vector<Notice> notices;
        std::string stored;
    };
    const Case cases[] = {
        // The registry's own community, not configured, still chosen: the
        // rack ID and the flags are written, the community is not.
        {"refused", "private", "R1", '*', '*', 0, false, {kNotContained}, "R1 | 1 1 | private"},
        {"another chosen", "private", "R1", '*', ' ', 2, true, {}, "R1 | 1 0 | monitor"},
        // Without SNMP the community is neither judged nor written.
        {"disabled",
         "private",
         std::string(300, 'x'),
         ' ',
         '*',
         0,
         true,
         {},
         std::string(255, 'x') + " | 0 0 | private"},
        {"configured one kept", "monitor", "", '*', '*', 1, true, {}, " | 1 1 | monitor"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree.path("registry"));
        setCommunity(c.registry);
        const Loaded s = load();
        std::vector<Notice> notices;
        const Values edited {c.enableMark == '*', c.permitMark == '*', ChosenName(s.communities, c.position),
                             c.position, c.rack};
        EXPECT_EQ(Store(s, edited, record(notices)), c.closes);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(storedSettings(), c.stored);
        // Check refuses what Store refuses, with the same message.
        EXPECT_EQ(Check(s, edited).has_value(), !c.closes);
    }
}

TEST_F(General, WithSnmpOnlyAConfiguredCommunityIsAccepted)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    setCommunity("private");
    const Loaded s = load();
    struct Case {
        bool enable;
        const char *community;
        bool refused;
    };
    // The agent's own name that the configuration lacks, and any name it
    // does not define (a front end without the list can name one).
    const Case cases[] = {
        {true, "private", true}, {true, "other", true},   {true, "monitor", false},
        {true, "public", false}, {false, "other", false}, {false, "private", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.community);
        const auto m = Check(s, {c.enable, false, c.community, PositionOf(s.communities, c.community), "R"});
        EXPECT_EQ(m.has_value(), c.refused);
        if (m) {
            std::vector<Notice> told;
            record(told)(*m);
            EXPECT_EQ(told, std::vector<Notice> {kNotContained});
        }
    }
}

TEST_F(General, TheChoiceIsJudgedByItsEntryNotByItsName)
{
    // The service reports the registry's community missing although the
    // configuration lists it: the name is in the list twice.
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    setCommunity("monitor");
    tree.write("standin/faults", "TestCurrentSameasBefore\n");
    const Loaded s = load();
    ASSERT_EQ(describe(s.communities), "0:monitor 1:public 2:monitor");
    EXPECT_EQ(s.values.position, 0);
    // A name given without the list is judged at its first entry.
    EXPECT_EQ(PositionOf(s.communities, "monitor"), 0);
    EXPECT_EQ(PositionOf(s.communities, "other"), -1);
    struct Case {
        long position;
        bool refused;
    };
    const Case cases[] = {{0, true}, {1, false}, {2, false}, {-1, true}, {3, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.position);
        EXPECT_EQ(Check(s, {true, false, ChosenName(s.communities, c.position), c.position, "R"}).has_value(),
                  c.refused);
        // Without SNMP nothing is judged.
        EXPECT_FALSE(Check(s, {false, false, ChosenName(s.communities, c.position), c.position, "R"}).has_value());
    }
}

TEST_F(General, ChangesNameWhatOkWritesDifferently)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    setCommunity("public");
    tree.write(kAgentKey + "SNMP/V_ENABLE", "DWORD   1\n");
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      R1\n");
    const Loaded s = load();
    ASSERT_EQ(s.values, (Values {true, false, "public", 0, "R1"}));
    struct Case {
        Values edited;
        std::vector<std::string> keys;
    };
    const Case cases[] = {
        {{true, false, "public", 0, "R1"}, {}},
        {{true, true, "monitor", 1, "R2"}, {"snmp.permit", "snmp.community", "rack_id"}},
        // Without SNMP neither permit nor the community is written.
        {{false, true, "monitor", 1, "R1"}, {"snmp.enable"}},
        {{true, false, "public", 0, "R1" + std::string(300, 'x')}, {"rack_id"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Changes(s, c.edited), c.keys) << c.edited.rackId;
}

TEST_F(General, AFailedWriteIsToldAndTheLaterWritesStillHappen)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    struct Case {
        const char *fault;
        std::string stored;
    };
    const Case cases[] = {
        {"ApplyRackmount", "absent | 1 1 | monitor"},
        {"SetSnmpFlagstoReg", "R2 | absent absent | monitor"},
        {"SetCommunityNametoReg", "R2 | 1 1 | absent"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        std::filesystem::remove_all(tree.path("registry"));
        tree.write("standin/faults", "");
        const Loaded s = load();
        tree.write("standin/faults", std::string(c.fault) + "\n");
        std::vector<Notice> notices;
        EXPECT_TRUE(Store(s, {true, true, ChosenName(s.communities, 1), 1, "R2"}, record(notices)));
        EXPECT_EQ(notices, std::vector<Notice> {kWriteFailed});
        EXPECT_EQ(storedSettings(), c.stored);
    }
}

} // namespace
