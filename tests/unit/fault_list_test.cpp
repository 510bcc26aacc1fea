// The fault list (standin/faults): a name the stand-in does not know is
// logged and ignored by the services, and refused by the test support that
// writes fault lists, so a test written with an old name cannot pass while
// testing nothing.
#include "agentlib/lan_settings.h"
#include "standin/base/fault_names.h"
#include "standin/base/tree.h"
#include "tests/support/fault_list.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

size_t count(const std::string &text, const std::string &what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Written as a hand would, past the test support's check.
void writeRaw(const TempTree &tree, const std::string &list)
{
    std::filesystem::create_directories(tree.path("standin"));
    std::ofstream(tree.path("standin/faults"), std::ios::binary | std::ios::trunc) << list;
}

std::string unknownLine(size_t number, const std::string &name)
{
    return "standin/faults line " + std::to_string(number) + ": \"" + name +
           "\" is not a fault the stand-in knows; ignored";
}

TEST(FaultList, AnUnknownNameIsLoggedOnceAndIgnoredAndTheKnownOnesStillHold)
{
    TempTree tree;
    // An old name, a result the operation does not have, a comment, a known
    // name with blanks and a CR, an empty line.
    writeRaw(tree, "ResetMylexService:write\nPutLanThreshold:-1\n# GetLanDataFromRegistry\n"
                   " GetLanDataFromRegistry\t\r\n\n");
    SOV_LAN_DATA data {60, 10, 20, 30};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(GetLanDataFromRegistry(&data), 1);
        EXPECT_EQ(PutLanThreshold(&data), 1) << "a name PutLanThreshold does not have failed it";
    }
    const std::string log = tree.log();
    EXPECT_EQ(count(log, unknownLine(1, "ResetMylexService:write")), 1u) << log;
    EXPECT_EQ(count(log, unknownLine(2, "PutLanThreshold:-1")), 1u) << log;
    EXPECT_EQ(count(log, "is not a fault the stand-in knows"), 2u) << log;
    EXPECT_NE(log.find(" level=0x2 faults:"), std::string::npos) << log;

    // Another tree with the same list logs its own lines.
    TempTree other;
    writeRaw(other, "ResetMylexService:write\n");
    EXPECT_EQ(GetLanDataFromRegistry(&data), 0);
    EXPECT_EQ(count(other.log(), unknownLine(1, "ResetMylexService:write")), 1u) << other.log();
}

TEST(FaultList, AnOperationAskingForANameTheListLacksIsLogged)
{
    TempTree tree;
    writeRaw(tree, "");
    EXPECT_FALSE(standin::faultRequested("NoSuchOperation:-7"));
    EXPECT_FALSE(standin::faultRequested("NoSuchOperation:-7"));
    EXPECT_EQ(count(tree.log(), "\"NoSuchOperation:-7\" is asked for but is not a fault the stand-in lists"), 1u)
        << tree.log();
}

TEST(FaultList, TheTestSupportRefusesAListNamingAFaultTheStandInDoesNotKnow)
{
    struct Case {
        const char *list;
        const char *refused; // what the refusal names; null: accepted
    };
    const Case cases[] = {
        {"ResetMylexService:-2\n", nullptr},
        {"  GetCurrentRackId \r\n# any comment\n\nstandin:exit-after-intent", nullptr},
        {"reboot\nAMACRTEnumProduct:throw\n", nullptr},
        {"", nullptr},
        // Watched calls and reported numbers.
        {"standin:log-calls\nPutCpuThreshold(2, ...):0\nWriteThreshold(...):-3\nOFLMUSetMode(1, 1):0x3\n", nullptr},
        {"TestInputFilesysParameter(/a=b[x] 1 2; 300):0x10000\n", nullptr},
        {"ReadThresholdFromFile:count=1025\nGetCpuDataFromRegistry:count=-1\n", nullptr},
        {"ResetMylexService:write\n", "line 1 \"ResetMylexService:write\""},
        {"GetCpuThreshold(1):\nPutCpuThreshold(2):abc\n", "line 1 \"GetCpuThreshold(1):\"; line 2"},
        // An operation that is not watched, a number where none is reported.
        {"Mylex_ReadThresholdFromFile(...):0\n", "line 1 \"Mylex_ReadThresholdFromFile(...):0\""},
        {"ReadThresholdFromFile:count=\nGetCurrentRackId:count=3\n", "line 1 \"ReadThresholdFromFile:count=\"; line 2"},
        // An operation whose failures all have results, without one.
        {"ResetMylexService\n", "line 1 \"ResetMylexService\""},
        // Only the throwing fault exists for this one.
        {"RegSetValueEx\nRegQueryValueEx\n", "line 2 \"RegQueryValueEx\""},
        // Names are matched whole and in their case.
        {"GetCurrentRackId\ngetcurrentrackid\n", "line 2 \"getcurrentrackid\""},
        {"systemctl\n", "line 1 \"systemctl\""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.list);
        TempTree tree;
        if (c.refused == nullptr) {
            EXPECT_NO_THROW(tree.write("standin/faults", c.list));
            EXPECT_TRUE(std::filesystem::exists(tree.path("standin/faults")));
            continue;
        }
        try {
            tree.write("standin/faults", c.list);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument &e) {
            EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
        }
        // Nothing is written: the test cannot go on with a list that tests
        // nothing.
        EXPECT_FALSE(std::filesystem::exists(tree.path("standin/faults")));
    }
}

} // namespace
