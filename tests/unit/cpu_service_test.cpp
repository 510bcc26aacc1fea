// The stand-in CPU settings service of libhwprobe.so against a scratch tree.
#include "cpu_settings.h"
#include "temp_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

const std::string kCpuDir = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/CPU/";

std::string describe(const SOV_CPU_THRESHOLD &t)
{
    return std::to_string(t.enable) + " " + std::to_string(t.fatalReport) + " " + std::to_string(t.fatalReset) + " " +
           std::to_string(t.warningReport) + " " + std::to_string(t.warningReset);
}

// sampling period | starting row, count | TOTAL's enable and thresholds | last field
std::string describe(const SOV_CPU_DATA &d)
{
    return std::to_string(d.sampling) + " " + std::to_string(d.period) + " | " + std::to_string(d.startRow) + " " +
           std::to_string(d.cpuCount) + " | " +
           describe(SOV_CPU_THRESHOLD {d.enable, d.fatalReport, d.fatalReset, d.warningReport, d.warningReset}) +
           " | " + std::to_string(d.reserved);
}

TEST(CpuService, ANewTreeHasTheMachinesProcessorsAndDefaults)
{
    TempTree tree;
    SOV_CPU_DATA data {};
    data.reserved = 12345;
    ASSERT_EQ(GetCpuDataFromRegistry(&data), 0);
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    EXPECT_EQ(describe(data), "10 300 | 0 " + std::to_string(n) + " | 1 90 80 70 60 | 12345");

    SOV_CPU_THRESHOLD row {};
    ASSERT_NE(GetCpuThreshold(data.cpuCount, &row), 0);
    EXPECT_EQ(describe(row), "0 90 80 70 60");
    // The defaults are acceptable as they are.
    EXPECT_EQ(TestInputCpuParameter(&row), 0);
}

TEST(CpuService, RowsOutsideTheMachineAreRefused)
{
    struct Case {
        const char *cpucount; // what standin/cpucount holds
        long expected;
    };
    const Case cases[] = {{"12\n", 12},
                          {"1", 1},
                          {"0", sysconf(_SC_NPROCESSORS_CONF)},
                          {"many", sysconf(_SC_NPROCESSORS_CONF)},
                          {"99999", sysconf(_SC_NPROCESSORS_CONF)}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cpucount);
        TempTree tree;
        tree.write("standin/cpucount", c.cpucount);
        SOV_CPU_DATA data {};
        ASSERT_EQ(GetCpuDataFromRegistry(&data), 0);
        EXPECT_EQ(data.cpuCount, c.expected);
        const int n = data.cpuCount;
        SOV_CPU_THRESHOLD row {1, 95, 85, 75, 65};
        EXPECT_NE(PutCpuThreshold(n, &row), 0);
        EXPECT_EQ(PutCpuThreshold(n + 1, &row), 0);
        EXPECT_EQ(PutCpuThreshold(-1, &row), 0);
        SOV_CPU_THRESHOLD out {};
        EXPECT_EQ(GetCpuThreshold(n + 1, &out), 0);
        EXPECT_FALSE(std::filesystem::exists(tree.path(kCpuDir + "CPU" + std::to_string(n + 1))));
    }
}

TEST(CpuService, StoredSettingsComeBackAndLieInTheRegistryStore)
{
    TempTree tree;
    tree.write("standin/cpucount", "4");
    SOV_CPU_CYCLE cycle {60, 604800};
    ASSERT_NE(PutCycletoReg(&cycle), 0);
    SOV_CPU_THRESHOLD total {0, 95, 85, 75, 65};
    ASSERT_NE(PutCpuThreshold(0, &total), 0);
    // An unmonitored row may hold any numbers, negative ones too.
    SOV_CPU_THRESHOLD cpu3 {1, 100, -2, 3, -1};
    ASSERT_NE(PutCpuThreshold(3, &cpu3), 0);

    EXPECT_EQ(tree.read(kCpuDir + "V_SAMPLING"), "DWORD   60\n");
    EXPECT_EQ(tree.read(kCpuDir + "V_PERIOD"), "DWORD   604800\n");
    EXPECT_EQ(tree.read(kCpuDir + "TOTAL/V_FATALREPORT"), "DWORD   95\n");
    EXPECT_EQ(tree.read(kCpuDir + "CPU3/V_WARNINGRESET"), "DWORD   4294967295\n");

    SOV_CPU_DATA data {};
    ASSERT_EQ(GetCpuDataFromRegistry(&data), 0);
    EXPECT_EQ(describe(data), "60 604800 | 0 4 | 0 95 85 75 65 | 0");
    SOV_CPU_THRESHOLD out {};
    ASSERT_NE(GetCpuThreshold(3, &out), 0);
    EXPECT_EQ(describe(out), "1 100 -2 3 -1");
    // Rows never stored keep their defaults.
    ASSERT_NE(GetCpuThreshold(2, &out), 0);
    EXPECT_EQ(describe(out), "0 90 80 70 60");
}

TEST(CpuService, ValidationBits)
{
    struct Case {
        SOV_CPU_THRESHOLD t; // enable, fatal report, fatal reset, warning report, warning reset
        int bits;
    };
    const Case cases[] = {
        {{1, 90, 80, 70, 60}, 0},
        {{1, 100, 99, 1, 0}, 0},  // the widest accepted row
        {{1, 90, 60, 90, 60}, 0}, // warning raised with the fatal condition, cleared with it
        {{1, 101, 80, 70, 60}, 0x001},
        {{1, 90, 80, 70, -1}, 0x010},
        {{1, 90, 80, 0, -1}, 0x010},
        {{1, 80, 85, 70, 60}, 0x100}, // fatal reset above its report
        {{1, 90, 90, 70, 60}, 0x100}, // fatal reset equal to its report
        {{1, 90, 80, 70, 70}, 0x100}, // warning reset equal to its report
        {{1, 90, 80, 95, 60}, 0x100}, // warning above fatal
        {{1, 90, 50, 70, 60}, 0x100}, // fatal clears below the warning's reset
        {{1, 90, 80, 0, 0}, 0x110},
        {{1, 101, 102, 70, 60}, 0x101},
        {{1, 101, 80, 70, -1}, 0x011},
        {{1, 101, 101, 0, 0}, 0x111},
        {{0, 101, 101, 0, 0}, 0x111}, // the flag is not judged
        {{1, INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN}, 0x110},
        {{1, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX}, 0x101},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TestInputCpuParameter(&c.t), c.bits) << describe(c.t);
}

TEST(CpuService, UnreadableOrFailingStore)
{
    {
        TempTree tree;
        tree.write(kCpuDir + "V_SAMPLING", "DWORD   ten\n");
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data), 1);
        EXPECT_NE(tree.log().find("Sampling is not a 32-bit number"), std::string::npos) << tree.log();
    }
    {
        TempTree tree;
        tree.write(kCpuDir + "TOTAL/V_FATALRESET", "SZ      80\n");
        tree.write(kCpuDir + "TOTAL/V_FATALREPORT", "DWORD   97\n");
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data), 1);
        SOV_CPU_THRESHOLD row {};
        EXPECT_EQ(GetCpuThreshold(0, &row), 0);
        EXPECT_EQ(describe(row), "1 97 80 70 60");
    }
    struct Fault {
        const char *faults;
        bool rowStored;
        bool cycleStored;
        bool readable;
    };
    const Fault faults[] = {{"PutCpuThreshold\n", false, true, true},
                            {"RegSetValueEx\n", false, false, true},
                            {"GetCpuDataFromRegistry\nPutCycletoReg\n", true, false, false}};
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.faults);
        TempTree tree;
        tree.write("standin/faults", f.faults);
        SOV_CPU_THRESHOLD row {1, 95, 85, 75, 65};
        SOV_CPU_CYCLE cycle {5, 60};
        EXPECT_EQ(PutCpuThreshold(0, &row) != 0, f.rowStored);
        EXPECT_EQ(std::filesystem::exists(tree.path(kCpuDir + "TOTAL/V_FATALREPORT")), f.rowStored);
        EXPECT_EQ(PutCycletoReg(&cycle) != 0, f.cycleStored);
        EXPECT_EQ(std::filesystem::exists(tree.path(kCpuDir + "V_SAMPLING")), f.cycleStored);
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data) != 1, f.readable);
    }
}

} // namespace
