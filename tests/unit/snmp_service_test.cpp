// The stand-in SNMP and rack settings service of libdevaccess.so: the reading
// of the SNMP daemon's configuration, and the operations against a scratch
// tree.
#include "agentlib/snmp_rack.h"
#include "standin/devaccess/snmp.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using snmpsim::parseCommunities;

// Spelled in capitals because the registry store names its directories so. The tests use these
// paths to look at or change a stored value without going through the service.
const std::string kSnmpDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/SNMP/";
const std::string kRackValue = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/RACK/V_RACKID";

// Turns a list into one string, so that a mismatch shows all names and their order at once. An
// empty list gives an empty string.
std::string joined(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += (out.empty() ? "" : ",") + n;
    return out;
}

std::string lines(const std::vector<size_t> &numbers)
{
    std::string out;
    for (size_t n : numbers)
        out += (out.empty() ? "" : ",") + std::to_string(n);
    return out;
}

TEST(SnmpConf, EachDirectiveNamesItsCommunity)
{
    struct Case {
        const char *line;
        const char *names; // what the line yields, comma-separated
    };
    const Case cases[] = {
        {"rocommunity public", "public"},
        {"rwcommunity private 10.0.0.0/8 .1.3.6.1.2.1", "private"},
        {"rocommunity6 pub6 default -V systemonly", "pub6"},
        {"rwcommunity6 priv6 fe80::/10", "priv6"},
        {"com2sec readonly default cpub", "cpub"},
        {"com2sec6 readonly6 default cpub6", "cpub6"},
        // Options and their arguments stand before the security name.
        {"com2sec -Cn context1 secname 192.168.1.0/24 ctxcom", "ctxcom"},
        {"com2sec6 -Cn ctx sec6 ::1 ctxcom6", "ctxcom6"},
        {"ROCommunity Mixed", "Mixed"},
        {"  \trocommunity   indented  ", "indented"},
        {"rocommunity \"two words\" default", "two words"},
        {"rocommunity 'it''s'", "it"},
        {"rocommunity back\\ slash", "back slash"},
        // Other directives, and names in other positions, are not communities.
        {"syslocation public room", ""},
        {"view systemonly included .1.3.6.1.2.1.1", ""},
        {"com2secunix sec /tmp/sock unixcom", ""},
        {"trapcommunity trapname", ""},
        {"com2sec secname default", ""},
        {"rocommunity", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(joined(parseCommunities(c.line).names), c.names);
    }
}

TEST(SnmpConf, CommentsDuplicatesAndNamesTheAgentCannotUse)
{
    const std::string forty(40, 'x');
    const std::string max(31, 'm');
    const std::string text = "# rocommunity commented\n"          // 1
                             "   # rwcommunity indentedcomment\n" // 2
                             "#rocommunity tight\n"               // 3
                             "rocommunity monitor default\n"      // 4
                             "\n"                                 // 5
                             "rocommunity " +
                             forty + "\n" +                  // 6
                             "rwcommunity public\n"          // 7
                             "com2sec sec default monitor\n" // 8
                             "rocommunity " +
                             max + "\n" +                   // 9
                             "rocommunity " + max + "x\n" + // 10
                             "rwcommunity\n"                // 11
                             "rocommunity bad\x01name\n"    // 12
                             "rocommunity6 public\r\n"      // 13
                             "rocommunity last";            // 14, no line end
    const snmpsim::ConfCommunities found = parseCommunities(text);
    EXPECT_EQ(joined(found.names), "monitor,public," + max + ",last");
    EXPECT_EQ(lines(found.tooLong), "6,10");
    EXPECT_EQ(lines(found.unusable), "11,12");
}

TEST(SnmpConf, TheFileIsTheStandardOneUnlessTheTreeNamesAnother)
{
    TempTree tree;
    EXPECT_EQ(snmpsim::confPath(), "/etc/snmp/snmpd.conf");
    // A relative path is taken from the root of the tree. An absolute one, as in the next step, is
    // used as it stands once the blanks around it are removed, and an empty line leaves the
    // standard path in force.
    tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n");
    EXPECT_EQ(snmpsim::confPath(), tree.path("standin/snmpd.conf"));
    tree.write("standin/snmpd_conf_path", " /srv/snmp/snmpd.conf \n");
    EXPECT_EQ(snmpsim::confPath(), "/srv/snmp/snmpd.conf");
    tree.write("standin/snmpd_conf_path", "\n");
    EXPECT_EQ(snmpsim::confPath(), "/etc/snmp/snmpd.conf");
}

// A community list as the service builds it, freed on every way out.
struct List {
    SOV_COMMUNITY *head = nullptr;
    // A test may free the list itself: FreeCommnityStruct then leaves head null, and this second
    // call finds nothing to free.
    ~List() { FreeCommnityStruct(&head); }

    // The first record from the heap, as the console allocates it.
    int load()
    {
        // The zeroed record matters when nothing is configured: its next pointer is null and its
        // name is empty, so the list can still be walked and freed.
        head = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
        // The first community goes into the record passed in, and the others are linked behind it.
        // The result is the number of communities, so 0 means that the record was not filled.
        return GetCommunityNamefromConf(head);
    }
    std::string describe() const
    {
        // Gives index and name for each record, such as "0:public 1:monitor", so one comparison
        // covers content, order and numbering.
        std::string out;
        for (const SOV_COMMUNITY *r = head; r != nullptr; r = r->next)
            out += (out.empty() ? "" : " ") + std::to_string(r->index) + ":" + r->name;
        return out;
    }
};

// GoogleTest builds a new fixture object for each test, so each one starts with a tree of its own
// and an empty registry.
class SnmpService : public ::testing::Test {
protected:
    // Points the service at a file inside the tree. Without this the tests would read the
    // configuration of the machine they run on.
    void SetUp() override { tree.write("standin/snmpd_conf_path", "standin/snmpd.conf\n"); }

    TempTree tree;
};

TEST_F(SnmpService, ANewTreeReadsTheDefaults)
{
    char rack[SOV_RACK_ID_SIZE];
    std::memset(rack, 'x', sizeof rack);
    ASSERT_EQ(GetCurrentRackId(rack), 0);
    EXPECT_EQ(std::string(rack), "");
    // Neither 7 is a value a flag can have, so the zeros below must have been stored by the call.
    // The 'x' filling of rack serves the same end.
    SOV_SNMP_FLAGS flags {7, 7};
    ASSERT_EQ(GetSnmpFlagsfromReg(&flags), 0);
    EXPECT_EQ(flags.enable, 0);
    EXPECT_EQ(flags.permit, 0);
    char name[SOV_COMMUNITY_NAME_SIZE] {};
    ASSERT_EQ(GetCommunityNamefromReg(name), 0);
    EXPECT_EQ(std::string(name), "public");
    // No configuration file: no community, and the missing file is logged.
    List list;
    EXPECT_EQ(list.load(), 0);
    // Even with no community the first record stays allocated and belongs to the caller, so the
    // list has to be freed in this case too.
    EXPECT_EQ(list.head->next, nullptr);
    EXPECT_NE(tree.log().find(tree.path("standin/snmpd.conf")), std::string::npos) << tree.log();
}

TEST_F(SnmpService, TheListHoldsTheConfiguredCommunitiesAndIsFreedWithAHeadAdded)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrwcommunity " + std::string(40, 's') +
                                         "\ncom2sec -Cn c sec default monitor\nrocommunity6 public\n");
    List list;
    ASSERT_EQ(list.load(), 2);
    EXPECT_EQ(list.describe(), "0:public 1:monitor");
    // Line 2 is named by its number; the name itself never reaches the log.
    const std::string log = tree.log();
    EXPECT_NE(log.find("line 2: community longer than 31 characters"), std::string::npos) << log;
    EXPECT_EQ(log.find(std::string(40, 's')), std::string::npos) << log;

    LONG position = -1;
    EXPECT_EQ(TestCurrentSameasBefore("monitor", list.head, &position), 0);
    // Zero means found, in the manner of strcmp, and position is then the index of the matching
    // record. When there is no match, position keeps what the caller put there.
    EXPECT_EQ(position, 1);
    position = -1;
    EXPECT_NE(TestCurrentSameasBefore("private", list.head, &position), 0);
    EXPECT_EQ(position, -1);
    EXPECT_NE(TestCurrentSameasBefore("", list.head, &position), 0);

    // The console puts a record of its own in front; the whole list is freed
    // (the sanitizer build reports any record left behind).
    auto *added = static_cast<SOV_COMMUNITY *>(std::calloc(1, sizeof(SOV_COMMUNITY)));
    std::strcpy(added->name, "private");
    // The old list has to be linked behind the new record before head moves to it, or its records
    // would be lost.
    added->next = list.head;
    list.head = added;
    FreeCommnityStruct(&list.head);
    EXPECT_EQ(list.head, nullptr);
    // Freeing a list that is already empty, and passing no list at all, must both do nothing.
    FreeCommnityStruct(&list.head);
    FreeCommnityStruct(nullptr);
}

TEST_F(SnmpService, TheCommunityIsStoredForRootOnlyAndNeverLogged)
{
    const std::string secret = "s3cr3t-Community";
    ASSERT_EQ(SetCommunityNametoReg(secret.c_str()), 0);
    struct stat st {};
    ASSERT_EQ(::stat(tree.path(kSnmpDir + "V_COMMUNITY").c_str(), &st), 0);
    // The mask keeps the permission bits and the set-id and sticky bits, and drops the file type.
    // The value is readable and writable for its owner and for nobody else.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    char name[SOV_COMMUNITY_NAME_SIZE] {};
    ASSERT_EQ(GetCommunityNamefromReg(name), 0);
    EXPECT_EQ(std::string(name), secret);

    // Replacing it keeps the mode, and a refused name changes nothing.
    const std::string max(31, 'k');
    ASSERT_EQ(SetCommunityNametoReg(max.c_str()), 0);
    ASSERT_EQ(::stat(tree.path(kSnmpDir + "V_COMMUNITY").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    // One character too many, no character at all, and two control characters. The line end would
    // also break the one-line format of the value file.
    for (const std::string &bad : {max + "k", std::string(), std::string("line\nend"), std::string("tab\tbed")}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(SetCommunityNametoReg(bad.c_str()), 1);
        ASSERT_EQ(GetCommunityNamefromReg(name), 0);
        EXPECT_EQ(std::string(name), max);
    }
    // A stored name the agent cannot use is reported by its length only.
    const std::string handEdited = "SZ      " + std::string(40, 'h') + "\n";
    // Written straight into the store, since SetCommunityNametoReg would refuse a name of 40
    // characters.
    tree.write(kSnmpDir + "V_COMMUNITY", handEdited);
    EXPECT_EQ(GetCommunityNamefromReg(name), 1);

    const std::string log = tree.log();
    EXPECT_NE(log.find("(40 characters)"), std::string::npos) << log;
    // Names that were accepted must stay out of the log just as the refused one does.
    for (const std::string &s : {secret, max, std::string(40, 'h')})
        EXPECT_EQ(log.find(s), std::string::npos) << log;
}

TEST_F(SnmpService, FlagsAreStoredAsGivenWhenEachIsZeroOrOne)
{
    const SOV_SNMP_FLAGS stored {1, 1};
    ASSERT_EQ(SetSnmpFlagstoReg(&stored), 0);
    SOV_SNMP_FLAGS read {};
    ASSERT_EQ(GetSnmpFlagsfromReg(&read), 0);
    EXPECT_EQ(read.enable, 1);
    EXPECT_EQ(read.permit, 1);
    // Each of the two flags is out of range once, with the other one valid, so both have to be
    // checked. Reading back 1 and 1 shows that the valid half was not stored alone.
    for (SOV_SNMP_FLAGS bad : {SOV_SNMP_FLAGS {2, 0}, SOV_SNMP_FLAGS {0, -1}}) {
        EXPECT_EQ(SetSnmpFlagstoReg(&bad), 1);
        ASSERT_EQ(GetSnmpFlagsfromReg(&read), 0);
        EXPECT_EQ(read.enable, 1);
        EXPECT_EQ(read.permit, 1);
    }
    EXPECT_EQ(tree.read(kSnmpDir + "V_PERMIT"), "DWORD   1\n");
    // A value of the wrong type is an error. It does not fall back to the default of 0 that a
    // missing value gives.
    tree.write(kSnmpDir + "V_ENABLE", "SZ      yes\n");
    EXPECT_EQ(GetSnmpFlagsfromReg(&read), 1);
}

TEST_F(SnmpService, TheRackIdIsBoundedAndItsApplyingLogged)
{
    // 255 bytes is the longest rack ID that is accepted, and one more is refused as a whole. The
    // shortening further down applies to reading alone.
    const std::string longest(255, 'r');
    ASSERT_EQ(ApplyRackmount(longest.c_str()), 0);
    char rack[SOV_RACK_ID_SIZE] {};
    ASSERT_EQ(GetCurrentRackId(rack), 0);
    EXPECT_EQ(std::string(rack), longest);
    EXPECT_NE(tree.log().find("rack ID \"" + longest + "\" applied"), std::string::npos);

    for (const std::string &bad : {longest + "r", std::string("two\nlines")}) {
        EXPECT_EQ(ApplyRackmount(bad.c_str()), 1);
        ASSERT_EQ(GetCurrentRackId(rack), 0);
        EXPECT_EQ(std::string(rack), longest);
    }
    // An empty rack ID is valid and clears the stored one, unlike an empty community name.
    ASSERT_EQ(ApplyRackmount(""), 0);
    ASSERT_EQ(GetCurrentRackId(rack), 0);
    EXPECT_EQ(std::string(rack), "");

    // A longer value put there by hand reads as its first 255 bytes, cut
    // at a character; a tail cut inside a character is dropped.
    std::string e128, e127;
    // The character takes two bytes in UTF-8, so 128 of them make 256 bytes, one more than fits.
    // The cut at 255 falls inside the last one, which leaves 127 characters or 254 bytes.
    for (int i = 0; i < 128; ++i)
        e128 += "\xc3\xa9";
    e127 = e128.substr(0, 254);
    struct Case {
        std::string stored;
        std::string read;
    };
    // The half character is dropped even when the stored value is within the limit, as with the
    // 255 bytes of the third case. Bytes that can only continue a character, with no start before
    // them, leave nothing.
    const Case cases[] = {
        {std::string(300, 'h'), std::string(255, 'h')},
        {e128, e127},                                                     // 256 bytes: the 128th character does not fit
        {e128.substr(0, 255), e127},                                      // 255 bytes ending in half a character
        {"rack-\xe3\x81", "rack-"},                                       // a three-byte character cut after two
        {"\xe3\x81\x82\xf0\x9f\x98\x80", "\xe3\x81\x82\xf0\x9f\x98\x80"}, // whole ones stay
        {"\x80\x80", ""},
    };
    for (const Case &c : cases) {
        tree.write(kRackValue, "SZ      " + c.stored + "\n");
        ASSERT_EQ(GetCurrentRackId(rack), 0);
        EXPECT_EQ(std::string(rack), c.read) << c.stored.size();
    }
}

TEST_F(SnmpService, EachOperationFailsWhenItsFaultIsListedAndWritesNothing)
{
    tree.write("standin/snmpd.conf", "rocommunity public\nrocommunity monitor\n");
    char rack[SOV_RACK_ID_SIZE] {};
    char name[SOV_COMMUNITY_NAME_SIZE] {};
    SOV_SNMP_FLAGS flags {1, 0};
    LONG position = -1;
    SOV_COMMUNITY record {};
    struct Case {
        const char *fault;
        std::function<int()> call;
        int failure;
    };
    // A failure is 1, except for GetCommunityNamefromConf, whose result is a count and which gives
    // 0 instead. TestCurrentSameasBefore may return another non-zero number, so its result is
    // reduced to 0 or 1.
    const Case cases[] = {
        {"GetCurrentRackId", [&] { return GetCurrentRackId(rack); }, 1},
        {"ApplyRackmount", [&] { return ApplyRackmount("R1"); }, 1},
        {"GetSnmpFlagsfromReg", [&] { return GetSnmpFlagsfromReg(&flags); }, 1},
        {"SetSnmpFlagstoReg", [&] { return SetSnmpFlagstoReg(&flags); }, 1},
        {"GetCommunityNamefromReg", [&] { return GetCommunityNamefromReg(name); }, 1},
        {"SetCommunityNametoReg", [&] { return SetCommunityNametoReg("monitor"); }, 1},
        {"GetCommunityNamefromConf", [&] { return GetCommunityNamefromConf(&record); }, 0},
        {"TestCurrentSameasBefore", [&] { return TestCurrentSameasBefore("public", &record, &position) != 0; }, 1},
    };
    // Gives TestCurrentSameasBefore something to find. Without the name its call would fail with
    // or without the fault, and the check would prove nothing.
    std::strcpy(record.name, "public");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        tree.write("standin/faults", std::string(c.fault) + "\n");
        EXPECT_EQ(c.call(), c.failure);
        // No failing call may have linked a record behind the one on the stack.
        EXPECT_EQ(record.next, nullptr);
    }
    // Not even the directory of the store exists, so neither the reading nor the setting
    // operations wrote anything while their fault was listed.
    EXPECT_FALSE(std::filesystem::exists(tree.path("registry")));
    // Without the fault each succeeds.
    tree.write("standin/faults", "");
    // The calls run in the order of the table on shared variables. The configuration is read into
    // record first, and the community is then looked up in the list this leaves behind.
    for (const Case &c : cases)
        EXPECT_NE(c.call(), c.failure) << c.fault;
    // record lives on the stack, so the list is freed from its second entry on. Passing the record
    // itself would hand free() memory that did not come from the heap.
    FreeCommnityStruct(&record.next);
}

} // namespace
