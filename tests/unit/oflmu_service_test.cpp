// The stand-in off-line maintenance service of libdevaccessipmi.so against a
// scratch tree.
#include "agentlib/oflmu.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Relative to the scratch tree's root. The file holds lines such as "installed 1" and "mode 17 1",
// which the tests both write by hand and read back.
constexpr char kState[] = "standin/oflmu";

// GetUtlBootMode reports success as nonzero, the reverse of OFLMUSetMode. The mode starts at -5,
// which no test expects, so a call that succeeded without writing its output would show up as a
// wrong mode.
int32_t bootMode()
{
    LONG mode = -5;
    EXPECT_NE(GetUtlBootMode(&mode), 0);
    return mode;
}

TEST(OflmuService, ANewTreeIsInstalledAndBootsAsUsual)
{
    TempTree tree;
    // -1 is the answer of a failed call and 0 means not installed, so an installed utility is
    // recognised by excluding both.
    EXPECT_NE(GetInstallStatus(), -1);
    EXPECT_NE(GetInstallStatus(), 0);
    EXPECT_EQ(bootMode(), 0);
}

TEST(OflmuService, AcceptsTheThreePairsAndRecordsEachRequest)
{
    TempTree tree;
    struct Case {
        LONG first, second;
        LONG result;
        int32_t mode; // boot mode afterwards
        const char *log;
    };
    // The rows share one tree and run in order, so a refused row expects the mode left by the last
    // accepted one: after 17 1 the three refusals still read 1.
    const Case cases[] = {
        {1, 1, 0, 1, "OFLMUSetMode(1, 1): set, the utility starts at the next boot"},
        {0, 0, 0, 0, "OFLMUSetMode(0, 0): set, the next boot is as usual"},
        {17, 1, 0, 1, "OFLMUSetMode(17, 1): set, the utility starts at the next boot (a reboot follows)"},
        {17, 0, 1, 1, "OFLMUSetMode(17, 0): refused, not a mode pair (0 0, 1 1 or 17 1)"},
        {0, 1, 1, 1, "OFLMUSetMode(0, 1): refused"},
        {-1, -1, 1, 1, "OFLMUSetMode(-1, -1): refused"},
    };
    size_t logged = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " " + std::to_string(c.second));
        EXPECT_EQ(OFLMUSetMode(c.first, c.second), c.result);
        EXPECT_EQ(bootMode(), c.mode);
        std::string log = tree.log();
        // The search starts behind the previous match, so the entries must appear in request order
        // and one entry cannot serve two rows.
        size_t at = log.find(c.log, logged);
        ASSERT_NE(at, std::string::npos) << log;
        logged = at + 1;
    }
    // The last accepted pair is what the file keeps.
    EXPECT_NE(tree.read(kState).find("mode 17 1\n"), std::string::npos) << tree.read(kState);
}

TEST(OflmuService, NotInstalledRefusesEveryMode)
{
    TempTree tree;
    tree.write(kState, "# by hand\ninstalled 0\nmode 0 0\n");
    EXPECT_EQ(GetInstallStatus(), 0);
    EXPECT_EQ(bootMode(), 0);
    EXPECT_NE(OFLMUSetMode(1, 1), 0);
    // Compared byte for byte, hand-written comment included: a refused request must not rewrite
    // the file.
    EXPECT_EQ(tree.read(kState), "# by hand\ninstalled 0\nmode 0 0\n");
    EXPECT_NE(tree.log().find("refused, the utility is not installed"), std::string::npos);
}

TEST(OflmuService, AGarbledStateFileFailsEveryOperationAndIsKept)
{
    // Each file breaks one rule: a value out of range, a repeated key, an unknown pair, too few or
    // too many numbers, an unknown word, and letters after a digit.
    const char *const files[] = {
        "installed 2\n", "installed 1\ninstalled 1\n", "mode 5 5\n", "mode 1\n", "mode 1 1 1\n", "boot now\n",
        "mode 1x 1\n",
    };
    for (const char *file : files) {
        SCOPED_TRACE(file);
        TempTree tree;
        tree.write(kState, file);
        EXPECT_EQ(GetInstallStatus(), -1);
        LONG mode = -5;
        EXPECT_EQ(GetUtlBootMode(&mode), 0);
        EXPECT_EQ(mode, -5);
        EXPECT_NE(OFLMUSetMode(0, 0), 0);
        EXPECT_EQ(tree.read(kState), file);
        EXPECT_NE(tree.log().find("standin/oflmu line "), std::string::npos) << tree.log();
    }
}

TEST(OflmuService, FaultsFailTheirOperationOnly)
{
    TempTree tree;
    tree.write(kState, "installed 1\nmode 1 1\n");
    // Writing the fault list replaces the former one, which is why GetInstallStatus answers again
    // once only GetUtlBootMode is listed.
    tree.write("standin/faults", "GetInstallStatus\n");
    EXPECT_EQ(GetInstallStatus(), -1);
    EXPECT_EQ(bootMode(), 1);

    tree.write("standin/faults", "GetUtlBootMode\n");
    EXPECT_EQ(GetInstallStatus(), 1);
    LONG mode = -5;
    EXPECT_EQ(GetUtlBootMode(&mode), 0);
    EXPECT_EQ(mode, -5);

    tree.write("standin/faults", "OFLMUSetMode\n");
    EXPECT_NE(OFLMUSetMode(0, 0), 0);
    EXPECT_EQ(tree.read(kState), "installed 1\nmode 1 1\n");
    EXPECT_NE(tree.log().find("OFLMUSetMode(0, 0): failed (standin/faults)"), std::string::npos);
    // Only OFLMUSetMode is listed by now, so this 0 is the answer to the null pointer and not a
    // fault.
    EXPECT_EQ(GetUtlBootMode(nullptr), 0);
}

} // namespace
