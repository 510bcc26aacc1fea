// The General panel's decisions, over the stand-in SNMP and rack service in a
// scratch tree.
#include "general_ipmi.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const std::string kAgentKey = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/";

std::string describe(const SOV_COMMUNITY *head)
{
    std::string out;
    for (const auto &[index, name] : GeneralListRows(head))
        out += (out.empty() ? "" : " ") + std::to_string(index) + ":" + name;
    return out;
}

TEST(GeneralDecisions, PermitIsNeverTickedWithoutEnable)
{
    struct Case {
        SOV_SNMP_FLAGS stored;
        char enableMark;
        char permitMark;
        SOV_SNMP_FLAGS shown;   // GeneralFlagsShown(stored)
        SOV_SNMP_FLAGS written; // GeneralFlagsOf(marks)
    };
    const Case cases[] = {
        {{0, 1}, ' ', '*', {0, 0}, {0, 0}},
        {{1, 1}, '*', '*', {1, 1}, {1, 1}},
        {{1, 0}, '*', ' ', {1, 0}, {1, 0}},
        {{0, 0}, ' ', ' ', {0, 0}, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.stored.enable) + " " + std::to_string(c.stored.permit));
        const SOV_SNMP_FLAGS shown = GeneralFlagsShown(c.stored);
        EXPECT_EQ(shown.enable, c.shown.enable);
        EXPECT_EQ(shown.permit, c.shown.permit);
        const SOV_SNMP_FLAGS written = GeneralFlagsOf(c.enableMark, c.permitMark);
        EXPECT_EQ(written.enable, c.written.enable);
        EXPECT_EQ(written.permit, c.written.permit);
    }
}

TEST(GeneralDecisions, TheRackIdIsTheEntrysFirst255Characters)
{
    EXPECT_EQ(GeneralRackIdOf(std::string(300, 'r')), std::string(255, 'r'));
    EXPECT_EQ(GeneralRackIdOf(std::string(255, 'r')), std::string(255, 'r'));
    EXPECT_EQ(GeneralRackIdOf("R-12"), "R-12");
    EXPECT_EQ(GeneralRackIdOf(""), "");
}

TEST(GeneralDecisions, ARecordAddedInFrontKeepsIndexEqualToPosition)
{
    CommunityList list;
    for (const char *name : {"monitor", "public"}) {
        ASSERT_TRUE(GeneralAddInFront(list, name));
    }
    EXPECT_EQ(describe(list.head), "0:public 1:monitor");
    ASSERT_TRUE(GeneralAddInFront(list, "private"));
    EXPECT_EQ(describe(list.head), "0:private 1:public 2:monitor");
    EXPECT_EQ(GeneralChosenName(list.head, 2), "monitor");
    EXPECT_EQ(GeneralChosenName(list.head, 0), "private");
    // No record has the position: the agent's default community.
    EXPECT_EQ(GeneralChosenName(list.head, 3), "public");
    EXPECT_EQ(GeneralChosenName(nullptr, 0), "public");
}

class General : public ::testing::Test {
protected:
    void SetUp() override { tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n"); }
    void setCommunity(const std::string &name) const
    {
        tree.write(kAgentKey + "SNMP/V_COMMUNITY", "SZ      " + name + "\n");
    }
    std::string stored(const std::string &value) const
    {
        if (!std::filesystem::exists(tree.path(kAgentKey + value)))
            return "absent";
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
        LONG position;
        bool added;
    };
    const Case cases[] = {
        {"a new tree", nullptr, nullptr, "0:public", 0, false},
        {"not configured", "rocommunity public\nrocommunity monitor\n", "private", "0:private 1:public 2:monitor", 0,
         true},
        {"the second configured", "rocommunity public\ncom2sec s default monitor\n", "monitor", "0:public 1:monitor", 1,
         false},
        {"nothing configured", "# nothing\n", "private", "0:private 1:public", 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(tree.path("registry"));
        std::filesystem::remove(tree.path("standin/snmpd.conf"));
        if (c.conf != nullptr)
            tree.write("standin/snmpd.conf", c.conf);
        if (c.registry != nullptr)
            setCommunity(c.registry);
        GeneralSettings s;
        ASSERT_EQ(GeneralLoad(s), GeneralLoadResult::Loaded);
        EXPECT_EQ(describe(s.communities.head), c.list);
        EXPECT_EQ(s.position, c.position);
        EXPECT_EQ(s.added, c.added);
    }
}

TEST_F(General, OpeningShowsTheStoredFlagsAndRackId)
{
    tree.write(kAgentKey + "SNMP/V_ENABLE", "DWORD   0\n");
    tree.write(kAgentKey + "SNMP/V_PERMIT", "DWORD   1\n");
    tree.write(kAgentKey + "RACK/V_RACKID", "SZ      Rack 7\n");
    GeneralSettings s;
    ASSERT_EQ(GeneralLoad(s), GeneralLoadResult::Loaded);
    EXPECT_EQ(s.flags.enable, 0);
    EXPECT_EQ(s.flags.permit, 0);
    EXPECT_EQ(std::string(s.rackId.data()), "Rack 7");
}

TEST_F(General, AFailedReadClosesThePanel)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    for (const char *fault : {"GetCurrentRackId", "GetSnmpFlagsfromReg", "GetCommunityNamefromReg"}) {
        SCOPED_TRACE(fault);
        tree.write("standin/faults", std::string(fault) + "\n");
        GeneralSettings s;
        // The list read before the failure is freed with s (the sanitizer
        // build reports any record left).
        EXPECT_EQ(GeneralLoad(s), GeneralLoadResult::ReadFailed);
    }
    // No community from the configuration: "public" alone.
    tree.write("standin/faults", "GetCommunityNamefromConf\n");
    GeneralSettings s;
    ASSERT_EQ(GeneralLoad(s), GeneralLoadResult::Loaded);
    EXPECT_EQ(describe(s.communities.head), "0:public");
}

TEST_F(General, OkWritesInOrderOrRefusesWithoutWritingAnything)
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
        std::vector<GeneralNotice> notices;
        std::string stored;
    };
    const Case cases[] = {
        // The registry's own community, not configured, still chosen.
        {"refused",
         "private",
         "R1",
         '*',
         '*',
         0,
         false,
         {GeneralNotice::NotContained},
         "absent | absent absent | private"},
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
        GeneralSettings s;
        ASSERT_EQ(GeneralLoad(s), GeneralLoadResult::Loaded);
        std::vector<GeneralNotice> notices;
        GeneralOkInput in {c.rack, c.enableMark, c.permitMark, c.position, s.added, s.communities.head};
        EXPECT_EQ(GeneralWritePass(in, [&](GeneralNotice n) { notices.push_back(n); }), c.closes);
        EXPECT_EQ(notices, c.notices);
        EXPECT_EQ(storedSettings(), c.stored);
    }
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
        GeneralSettings s;
        ASSERT_EQ(GeneralLoad(s), GeneralLoadResult::Loaded);
        tree.write("standin/faults", std::string(c.fault) + "\n");
        std::vector<GeneralNotice> notices;
        GeneralOkInput in {"R2", '*', '*', 1, s.added, s.communities.head};
        EXPECT_TRUE(GeneralWritePass(in, [&](GeneralNotice n) { notices.push_back(n); }));
        EXPECT_EQ(notices, std::vector<GeneralNotice> {GeneralNotice::WriteFailed});
        EXPECT_EQ(storedSettings(), c.stored);
    }
}

} // namespace
