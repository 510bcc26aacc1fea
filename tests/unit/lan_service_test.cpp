// The stand-in LAN settings service of libhwprobe.so against a scratch tree.
#include "agentlib/lan_settings.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

// Ends in a slash because the tests append the value names directly.
const std::string kLanDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/LAN/";

// Turns the record into one text, so that a comparison covers all four fields and a failure prints
// them.
std::string describe(const SOV_LAN_DATA &d)
{
    return std::to_string(d.interval) + " " + std::to_string(d.hwError) + " " + std::to_string(d.retry) + " " +
           std::to_string(d.abort);
}

TEST(LanService, ANewTreeReadsAcceptableDefaults)
{
    TempTree tree;
    SOV_LAN_DATA data {};
    // The read reports failure as 1, while PutLanThreshold reports it as 0; the two results must
    // not be tested the same way.
    ASSERT_NE(GetLanDataFromRegistry(&data), 1);
    EXPECT_EQ(describe(data), "60 10 20 30");
    EXPECT_EQ(TestInputLanParameter(&data), 0);
}

TEST(LanService, EachFieldIsHeldToItsBounds)
{
    struct Case {
        SOV_LAN_DATA d; // interval, hardware error, retry, abort
        int bits;
    };
    // Each field has its own hex digit: interval 1..3600 sets 0x0001, hardware error 0..100 sets
    // 0x0010, retry and abort, both 10..50, set 0x0100 and 0x1000. Faults add up: 101 and 51 in
    // the second and fourth field give 0x1010.
    const Case cases[] = {
        {{1, 0, 10, 10}, 0},
        {{3600, 100, 50, 50}, 0},
        {{0, 0, 10, 10}, 0x0001},
        {{3601, 0, 10, 10}, 0x0001},
        {{1, -1, 10, 10}, 0x0010},
        {{1, 101, 10, 10}, 0x0010},
        {{1, 0, 9, 10}, 0x0100},
        {{1, 0, 51, 10}, 0x0100},
        {{1, 0, 10, 9}, 0x1000},
        {{1, 0, 10, 51}, 0x1000},
        {{60, 101, 20, 51}, 0x1010},
        {{0, 101, 9, 51}, 0x1111},
        {{INT_MIN, INT_MAX, INT_MIN, INT_MAX}, 0x1111},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TestInputLanParameter(&c.d), c.bits) << describe(c.d);
}

TEST(LanService, StoredSettingsComeBackAndLieInTheRegistryStore)
{
    TempTree tree;
    // Three of the four values lie on a bound, so the write must accept the ends of the ranges.
    SOV_LAN_DATA in {3600, 0, 50, 11};
    ASSERT_NE(PutLanThreshold(&in), 0);
    EXPECT_EQ(tree.read(kLanDir + "V_INTERVAL"), "DWORD   3600\n");
    EXPECT_EQ(tree.read(kLanDir + "V_HARDWAREERROR"), "DWORD   0\n");
    EXPECT_EQ(tree.read(kLanDir + "V_RETRY"), "DWORD   50\n");
    EXPECT_EQ(tree.read(kLanDir + "V_ABORT"), "DWORD   11\n");
    SOV_LAN_DATA out {};
    ASSERT_NE(GetLanDataFromRegistry(&out), 1);
    EXPECT_EQ(describe(out), "3600 0 50 11");

    // A value not stored reads as its default.
    std::filesystem::remove(tree.path(kLanDir + "V_RETRY"));
    // Only the retry changes, from 50 to its default of 20, and the read is no failure.
    ASSERT_NE(GetLanDataFromRegistry(&out), 1);
    EXPECT_EQ(describe(out), "3600 0 20 11");
}

TEST(LanService, AnInvalidRecordIsNotStored)
{
    TempTree tree;
    // The hardware error of 101 sets 0x0010, which the log prints in decimal as 16.
    SOV_LAN_DATA in {60, 101, 20, 30};
    EXPECT_EQ(PutLanThreshold(&in), 0);
    // Not even the key's directory is made, so the check must come before any storing.
    EXPECT_FALSE(std::filesystem::exists(tree.path(kLanDir)));
    EXPECT_NE(tree.log().find("LAN settings refused, bits 16"), std::string::npos) << tree.log();
}

TEST(LanService, UnreadableSettingsAndFaults)
{
    {
        TempTree tree;
        // A value of the wrong type fails the whole read, unlike a missing one, which falls back
        // to its default.
        tree.write(kLanDir + "V_ABORT", "SZ      30\n");
        // No default is 7, so the record is seen to stay untouched by a failed read.
        SOV_LAN_DATA data {7, 7, 7, 7};
        EXPECT_EQ(GetLanDataFromRegistry(&data), 1);
        EXPECT_EQ(describe(data), "7 7 7 7");
        EXPECT_NE(tree.log().find("LAN setting Abort is not a 32-bit number"), std::string::npos) << tree.log();
    }
    struct Fault {
        const char *faults;
        bool readable;
        bool stored;
    };
    // The last row breaks the store one level below PutLanThreshold, which has to pass the failure
    // on.
    const Fault faults[] = {{"GetLanDataFromRegistry\n", false, true},
                            {"PutLanThreshold\n", true, false},
                            {"RegSetValueEx\n", true, false}};
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.faults);
        TempTree tree;
        tree.write("standin/faults", f.faults);
        SOV_LAN_DATA data {};
        EXPECT_EQ(GetLanDataFromRegistry(&data) != 1, f.readable);
        SOV_LAN_DATA in {61, 11, 21, 31};
        EXPECT_EQ(PutLanThreshold(&in) != 0, f.stored);
        EXPECT_EQ(std::filesystem::exists(tree.path(kLanDir + "V_INTERVAL")), f.stored);
    }
}

// Two consoles store their records at once while a third reads: the stored
// record is always one of the two typed (or the one before), never a mix of
// their values.
TEST(LanService, ParallelWritersStoreWholeRecords)
{
    // The two records share no value, so one field from the other record already makes a text that
    // matches none of the whole ones.
    const SOV_LAN_DATA typed[2] = {{24, 24, 11, 11}, {74, 74, 49, 49}};
    // The third text is the defaults, which the reader gets if it comes before the first write.
    const std::string whole[3] = {"24 24 11 11", "74 74 49 49", "60 10 20 30"};
    auto isWhole = [&](const std::string &d) { return d == whole[0] || d == whole[1] || d == whole[2]; };
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        TempTree tree;
        const std::vector<int> results = runTogether(3, [&](int i) {
            if (i < 2) {
                for (int k = 0; k < 5; ++k) {
                    // The writers start with different records and swap on every pass, so they
                    // keep replacing each other's values.
                    SOV_LAN_DATA d = typed[(i + k) % 2 == 0 ? 0 : 1];
                    if (PutLanThreshold(&d) != 1)
                        return 1;
                }
                return 0;
            }
            int mixed = 0;
            for (int k = 0; k < 20; ++k) {
                SOV_LAN_DATA d {};
                // A failed read counts as mixed too, so the reader must succeed every time while
                // the writers run.
                if (GetLanDataFromRegistry(&d) != 0 || !isWhole(describe(d)))
                    ++mixed;
            }
            return mixed;
        });
        EXPECT_EQ(results, (std::vector<int> {0, 0, 0})) << "the third is the count of mixed records read";
        SOV_LAN_DATA stored {};
        ASSERT_EQ(GetLanDataFromRegistry(&stored), 0);
        // Both writers are done, so the defaults no longer count as a valid result.
        EXPECT_TRUE(describe(stored) == whole[0] || describe(stored) == whole[1]) << describe(stored);
    }
}

} // namespace
