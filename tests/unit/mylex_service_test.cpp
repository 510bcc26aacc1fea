// The stand-in RAID controller settings service of libdevaccess.so against a
// scratch tree holding the settings file raidsvcsetup -install writes.
#include "agentlib/mylex_settings.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

const std::string kFile = "data/sovraidmon.inf";

// The file as raidsvcsetup -install writes it for the root.
std::string installed(const std::string &root, const std::string &eol = "\n")
{
    // The order of sections and keys matters to the cases below, which change the file by
    // searching for pieces of this text.
    const char *lines[] = {"[ClearTime]",
                           "ClearTime=240",
                           "",
                           "[Hd Group]",
                           "SoftErrorFatal=100",
                           "SoftErrorWarning=10",
                           "SoftErrorMonitor=1",
                           "",
                           "HardErrorFatal=100",
                           "HardErrorWarning=5",
                           "HardErrorMonitor=1",
                           "",
                           "ParityErrorFatal=100",
                           "ParityErrorWarning=3",
                           "ParityErrorMonitor=1",
                           "",
                           "MiscErrorFatal=100",
                           "MiscErrorWarning=10",
                           "MiscErrorMonitor=2",
                           "",
                           "[ErrorLog]",
                           "LimitLogSize=32",
                           "TruncateSize=8",
                           "",
                           "[Linux common]",
                           "DAC960DrvVer=2.2.4",
                           "DAC960ProcDir=/proc/rd",
                           "LogFile=%s/log/mlxlog",
                           "DatFile=%s/log/mlxdat",
                           "Cycle=60"};
    std::string out;
    // Each line is copied into a string of its own, so the replacement below leaves the table
    // alone.
    for (std::string line : lines) {
        if (auto at = line.find("%s"); at != std::string::npos)
            line.replace(at, 2, root);
        // Every line gets the line end, the last one too, so a case can search for "Cycle=60\n".
        out += line + eol;
    }
    return out;
}

// Changes the first match only. If nothing matches, the text comes back as it was, so a misspelt
// search text would leave a broken-file case with a good file, and that case would fail.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    size_t at = text.find(from);
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

TEST(MylexService, ReadsEverySettingOfTheInstalledFile)
{
    TempTree tree;
    tree.write(kFile, installed(tree.root()));
    SOV_MYLEX_DATA data;
    // The pattern marks every byte before the read. Whatever the service does not write still
    // holds 0x5a afterwards, which the check of reserved at the end relies on.
    std::memset(&data, 0x5a, sizeof data);
    ASSERT_EQ(Mylex_ReadThresholdFromFile(&data), MYLEX_READ_OK);
    EXPECT_EQ(data.cycle, 60);
    EXPECT_EQ(data.clearTime, 240);
    // Three numbers for each kind of error, in the order fatal, warning, monitor; the kinds are
    // soft, hard, parity and misc.
    const LONG hd[12] = {100, 10, 1, 100, 5, 1, 100, 3, 1, 100, 10, 2};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(data.hdGroup[i], hd[i]) << i;
    EXPECT_EQ(data.limitLogSize, 32);
    EXPECT_EQ(data.truncateSize, 8);
    EXPECT_STREQ(data.drvVer, "2.2.4");
    EXPECT_STREQ(data.procDir, "/proc/rd");
    EXPECT_EQ(std::string(data.logFile), tree.root() + "/log/mlxlog");
    EXPECT_EQ(std::string(data.datFile), tree.root() + "/log/mlxdat");
    // The bytes the service does not own are left as the caller had them.
    for (BYTE b : data.reserved)
        ASSERT_EQ(b, 0x5a);
}

TEST(MylexService, AMissingFileCannotBeOpenedABrokenOneCannotBeRead)
{
    {
        TempTree tree;
        SOV_MYLEX_DATA data {};
        // The tree is new and holds no settings file, which has its own result, apart from that of
        // a file that is there but broken.
        EXPECT_EQ(Mylex_ReadThresholdFromFile(&data), MYLEX_READ_OPEN_FAILED);
    }
    struct Case {
        const char *name;
        std::string from, to; // applied to the installed file
    };
    // 2147483648 is one more than a 32-bit signed number can hold. The extra "[Other]" line puts
    // Cycle and its neighbours under a section where they do not belong. The last case swaps the
    // whole file for a short one, which shows that a valid Cycle alone is not enough.
    const Case cases[] = {
        {"no Cycle", "Cycle=60\n", ""},
        {"Cycle not a number", "Cycle=60", "Cycle=sixty"},
        {"Cycle with a sign", "Cycle=60", "Cycle=+60"},
        {"Cycle too big", "Cycle=60", "Cycle=2147483648"},
        {"a line of text", "[ErrorLog]\n", "[ErrorLog]\nsome words\n"},
        {"a key given twice", "Cycle=60\n", "Cycle=60\nCycle=70\n"},
        {"a key before any section", "[ClearTime]\n", "Cycle=60\n[ClearTime]\n"},
        {"Cycle in another section", "[Linux common]\n", "[Linux common]\n[Other]\n"},
        {"a text too long", "DAC960DrvVer=2.2.4", "DAC960DrvVer=" + std::string(40, '2')},
        {"only the cycle", installed("/r"), "[Linux common]\nCycle=60\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        // The root must be the same "/r" as in the last case, or its search text would not match
        // the whole file.
        tree.write(kFile, replaced(installed("/r"), c.from, c.to));
        SOV_MYLEX_DATA data {};
        EXPECT_EQ(Mylex_ReadThresholdFromFile(&data), MYLEX_READ_FAILED);
        EXPECT_NE(tree.log().find("sovraidmon.inf"), std::string::npos);
        // Nothing is written over a file the service cannot read.
        const std::string before = tree.read(kFile);
        // 120 is within range, so this refusal comes from the broken file and not from the number.
        EXPECT_EQ(ResetMylexService(120), MYLEX_RESET_WRITE);
        EXPECT_EQ(tree.read(kFile), before);
    }
}

TEST(MylexService, ResetReplacesOnlyTheCycleValue)
{
    struct Case {
        const char *eol;
        LONG cycle;
    };
    // 10 and 3600 are the two ends of the accepted range. The last case has "\r\n" line ends,
    // which must survive the change.
    const Case cases[] = {{"\n", 120}, {"\n", 10}, {"\n", 3600}, {"\r\n", 300}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.cycle);
        TempTree tree;
        const std::string before = installed(tree.root(), c.eol);
        tree.write(kFile, before);
        ASSERT_EQ(ResetMylexService(c.cycle), MYLEX_RESET_OK);
        // The whole file is compared, so a lost comment, blank line or line end would show. In the
        // last case "Cycle=60\r\n" has to become "Cycle=300\r\n".
        EXPECT_EQ(tree.read(kFile), replaced(before, "Cycle=60", "Cycle=" + std::to_string(c.cycle)));
        SOV_MYLEX_DATA data {};
        ASSERT_EQ(Mylex_ReadThresholdFromFile(&data), MYLEX_READ_OK);
        // Reading back shows that the rewritten file is still one the service accepts.
        EXPECT_EQ(data.cycle, c.cycle);
        // The daemon learns of it from the log.
        EXPECT_NE(tree.log().find("SOVraidmon reload: Cycle=" + std::to_string(c.cycle)), std::string::npos)
            << tree.log();
    }
}

TEST(MylexService, ResetRefusals)
{
    // 9 and 3601 are one step outside the range at either end. A refused number must leave the
    // file as it was and must not cause a reload.
    for (LONG cycle : {9, 3601, 0, -60}) {
        SCOPED_TRACE(cycle);
        TempTree tree;
        const std::string before = installed(tree.root());
        tree.write(kFile, before);
        EXPECT_EQ(ResetMylexService(cycle), MYLEX_RESET_RANGE);
        EXPECT_EQ(tree.read(kFile), before);
        EXPECT_EQ(tree.log().find("reload"), std::string::npos);
    }
    {
        // No file: none is made, and never one holding only the cycle.
        TempTree tree;
        EXPECT_EQ(ResetMylexService(120), MYLEX_RESET_WRITE);
        EXPECT_FALSE(std::filesystem::exists(tree.path(kFile)));
    }
    struct Fault {
        const char *faults;
        int result;
        bool written;
    };
    // With -2 the file stays as it was. With -1 the new cycle is already in the file when the
    // reset reports failure, so a failed result does not always mean an unchanged file. The last
    // fault names only the read call, and the reset goes through in spite of it.
    const Fault faults[] = {{"ResetMylexService:-2\n", MYLEX_RESET_WRITE, false},
                            {"ResetMylexService:-1\n", MYLEX_RESET_DAEMON, true},
                            {"Mylex_ReadThresholdFromFile\n", MYLEX_RESET_OK, true}};
    for (const Fault &f : faults) {
        SCOPED_TRACE(f.faults);
        TempTree tree;
        const std::string before = installed(tree.root());
        tree.write(kFile, before);
        tree.write("standin/faults", f.faults);
        EXPECT_EQ(ResetMylexService(120), f.result);
        EXPECT_EQ(tree.read(kFile), f.written ? replaced(before, "Cycle=60", "Cycle=120") : before);
        // The reload line appears only after full success, so the -1 case has a changed file and
        // no reload in the log.
        EXPECT_EQ(tree.log().find("SOVraidmon reload") != std::string::npos, f.result == MYLEX_RESET_OK);
    }
}

} // namespace
