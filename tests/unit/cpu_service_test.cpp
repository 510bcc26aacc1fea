// The stand-in CPU settings service of libhwprobe.so against a scratch tree.
#include "agentlib/cpu_settings.h"
#include "agentlib/hostbase.h"
#include "standin/hostbase/standin_registry.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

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
    // The threshold fields of the data record are repacked as a SOV_CPU_THRESHOLD, in the same
    // field order, so that the overload above can print them.
    return std::to_string(d.sampling) + " " + std::to_string(d.period) + " | " + std::to_string(d.startRow) + " " +
           std::to_string(d.cpuCount) + " | " +
           describe(SOV_CPU_THRESHOLD {d.enable, d.fatalReport, d.fatalReset, d.warningReport, d.warningReset}) +
           " | " + std::to_string(d.reserved);
}

// The store's intent file holds a record not yet completed.
bool intentPending(const TempTree &tree)
{
    std::error_code ec;
    return std::filesystem::file_size(tree.path("registry/store.intent"), ec) > 0 && !ec;
}

TEST(CpuService, ANewTreeHasTheMachinesProcessorsAndDefaults)
{
    TempTree tree;
    SOV_CPU_DATA data {};
    // A marker value: finding it again below shows that the read leaves the reserved field as the
    // caller set it.
    data.reserved = 12345;
    // This call answers 0 for success, while the threshold and cycle calls answer nonzero for
    // success; the checks in this file depend on keeping the two apart.
    ASSERT_EQ(GetCpuDataFromRegistry(&data), 0);
    const long n = sysconf(_SC_NPROCESSORS_CONF);
    EXPECT_EQ(describe(data), "10 300 | 0 " + std::to_string(n) + " | 1 90 80 70 60 | 12345");

    SOV_CPU_THRESHOLD row {};
    // Row 0 is the total and rows 1 to cpuCount are the processors, so cpuCount itself is the last
    // valid row. Its default differs from the total's only in the enable flag, 0 instead of 1.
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
    // A count is taken from the file only when it is a usable number; zero, text and 99999 fall
    // back to the number of processors the system reports.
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
        // With a count of 12, row 12 is accepted while 13 and -1 are refused, for writing as for
        // reading.
        EXPECT_NE(PutCpuThreshold(n, &row), 0);
        EXPECT_EQ(PutCpuThreshold(n + 1, &row), 0);
        EXPECT_EQ(PutCpuThreshold(-1, &row), 0);
        SOV_CPU_THRESHOLD out {};
        EXPECT_EQ(GetCpuThreshold(n + 1, &out), 0);
        // A refused write must not leave even an empty key directory behind.
        EXPECT_FALSE(std::filesystem::exists(tree.path(kCpuDir + "CPU" + std::to_string(n + 1))));
    }
}

TEST(CpuService, StoredSettingsComeBackAndLieInTheRegistryStore)
{
    TempTree tree;
    // Fixes the processor count so that row 3 exists on whatever machine runs the test.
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
    // Values are stored as unsigned 32-bit numbers, so -1 lies in the file as 4294967295 and must
    // turn back into -1 when it is read below.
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
    // The bits add up. 0x001 stands for a fatal report above 100, 0x010 for a warning report below
    // 1 or a warning reset below 0, and 0x100 for a broken order. The order needs each reset below
    // its own report, the warning report no higher than the fatal one and the warning reset no
    // higher than the fatal one. So 101, 101, 0, 0 breaks all three rules and gives 0x111. The
    // INT32 extremes hold the same rules at the ends of the range.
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
        // The type is right but the text is not a number, so the read must fail and name the value
        // in the log instead of using the default.
        tree.write(kCpuDir + "V_SAMPLING", "DWORD   ten\n");
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data), 1);
        EXPECT_NE(tree.log().find("Sampling is not a 32-bit number"), std::string::npos) << tree.log();
    }
    {
        TempTree tree;
        // The text 80 is stored under the wrong type, which makes the value unreadable although
        // its digits are fine.
        tree.write(kCpuDir + "TOTAL/V_FATALRESET", "SZ      80\n");
        tree.write(kCpuDir + "TOTAL/V_FATALREPORT", "DWORD   97\n");
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data), 1);
        SOV_CPU_THRESHOLD row {};
        EXPECT_EQ(GetCpuThreshold(0, &row), 0);
        // A failed read still fills the row: the stored 97 is there, and the unreadable value
        // shows its default of 80.
        EXPECT_EQ(describe(row), "1 97 80 70 60");
    }
    struct Fault {
        const char *faults;
        bool rowStored;
        bool cycleStored;
        bool readable;
    };
    // Each line of the faults file names a call that is to fail. A fault in RegSetValueEx stops
    // both kinds of write, since both go through it, while one in PutCpuThreshold leaves the cycle
    // writable.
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
        // The answer and the disk must agree: a write reported as failed leaves no value file.
        EXPECT_EQ(std::filesystem::exists(tree.path(kCpuDir + "TOTAL/V_FATALREPORT")), f.rowStored);
        EXPECT_EQ(PutCycletoReg(&cycle) != 0, f.cycleStored);
        EXPECT_EQ(std::filesystem::exists(tree.path(kCpuDir + "V_SAMPLING")), f.cycleStored);
        SOV_CPU_DATA data {};
        EXPECT_EQ(GetCpuDataFromRegistry(&data) != 1, f.readable);
    }
}

// A writer stopped between two values of a row (a test-only fault ends it
// there, as a kill would) leaves the row's intent; the next reader or writer
// completes the record, so the row is never 50/80/70/60, which breaks its own
// order rule.
TEST(CpuService, AWriterStoppedInsideARowLeavesTheOldOrTheNewRow)
{
    struct Case {
        const char *stop;     // where the writer ends
        const char *onDisk;   // the row's files right after it ended
        bool readerCompletes; // else the next writer does
    };
    const Case cases[] = {
        {"standin:exit-after-first-rename", "1 50 80 70 60", true},
        {"standin:exit-after-first-rename", "1 50 80 70 60", false},
        {"standin:exit-after-intent", "1 90 80 70 60", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.stop) + (c.readerCompletes ? ", reader" : ", writer"));
        TempTree tree;
        tree.write("standin/cpucount", "4");
        SOV_CPU_THRESHOLD old {1, 90, 80, 70, 60};
        ASSERT_NE(PutCpuThreshold(2, &old), 0);
        tree.write("standin/faults", std::string(c.stop) + "\n");
        const int exitCode = runInChild([] {
            SOV_CPU_THRESHOLD typed {1, 50, 40, 30, 20};
            PutCpuThreshold(2, &typed);
            return 0;
        });
        EXPECT_EQ(exitCode, 86) << "the writer did not stop where asked";
        tree.write("standin/faults", "");
        auto onDisk = [&] {
            std::string out = "1";
            for (const char *v : {"V_FATALREPORT", "V_FATALRESET", "V_WARNINGREPORT", "V_WARNINGRESET"})
                out += " " + tree.read(kCpuDir + "CPU2/" + v).substr(8, tree.read(kCpuDir + "CPU2/" + v).size() - 9);
            return out;
        };
        EXPECT_EQ(onDisk(), c.onDisk);
        EXPECT_TRUE(intentPending(tree));
        if (c.readerCompletes) {
            SOV_CPU_THRESHOLD row {};
            ASSERT_NE(GetCpuThreshold(2, &row), 0);
            EXPECT_EQ(describe(row), "1 50 40 30 20");
        } else {
            SOV_CPU_CYCLE cycle {20, 600};
            ASSERT_NE(PutCycletoReg(&cycle), 0);
        }
        EXPECT_EQ(onDisk(), "1 50 40 30 20");
        EXPECT_FALSE(intentPending(tree));
        EXPECT_NE(tree.log().find("completed a record a stopped writer left half written"), std::string::npos)
            << tree.log();
    }
}

// The intent file is written in place. One cut short while it was written
// (its writer had replaced no file yet) is dropped: the row stays the old
// one and the next write goes through. One that is whole but does not
// decode is refused, and nothing is written over it.
TEST(CpuService, AnIntentCutShortIsDroppedAndADamagedOneRefused)
{
    struct Case {
        std::string intent;
        bool writes; // the next row write is stored
    };
    const std::string valuePath = "registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/CPU/CPU2/V_FATALREPORT";
    const std::string record = "file 644 " + std::to_string(valuePath.size()) + " 11\n" + valuePath + "xxxxxxxx50\n\n";
    const std::vector<Case> cases = {
        {"sov-intent 1\n", true},
        {"sov-intent 1\nfile 644 ", true},
        {"sov-intent 1\n" + record.substr(0, record.size() - 5), true},
        {"sov-intent 1\nfile 644 x 3\nabc\nend\n", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.intent);
        TempTree tree;
        tree.write("standin/cpucount", "4");
        SOV_CPU_THRESHOLD old {1, 90, 80, 70, 60};
        ASSERT_NE(PutCpuThreshold(2, &old), 0);
        EXPECT_FALSE(intentPending(tree));
        const std::string stored = tree.read(valuePath);
        tree.write("registry/store.intent", c.intent);
        SOV_CPU_THRESHOLD typed {1, 50, 40, 30, 20};
        EXPECT_EQ(PutCpuThreshold(2, &typed) != 0, c.writes);
        SOV_CPU_THRESHOLD row {};
        if (c.writes) {
            ASSERT_NE(GetCpuThreshold(2, &row), 0);
            EXPECT_EQ(describe(row), "1 50 40 30 20");
            EXPECT_FALSE(intentPending(tree));
            EXPECT_EQ(tree.log().find("completed a record"), std::string::npos) << tree.log();
        } else {
            EXPECT_EQ(tree.read(valuePath), stored);
            EXPECT_EQ(tree.read("registry/store.intent"), c.intent);
            EXPECT_NE(tree.log().find("store.intent is damaged"), std::string::npos) << tree.log();
        }
    }
}

// A store whose flush fails (a test fault fails every flush of that kind,
// as a failing device would) reports failure, never success. When the new
// bytes cannot be flushed nothing is replaced and no intent is left: the row
// is the old one (the defaults for a row never stored). When the
// directories cannot be, every file is replaced already: the row reads as
// the new one, and a row of several values keeps its intent for the next
// holder, which completes it once the device works again. Rows of one value
// changed (no intent) and of several, new and stored before; the sampling
// cycle is stored first, so the store's intent file is there already.
TEST(CpuService, AStoreWhoseFlushFailsReportsFailure)
{
    struct Case {
        const char *fault;
        bool storedBefore;       // the row was stored as 1 90 80 70 60 first
        SOV_CPU_THRESHOLD typed; // what the failing store is given
        const char *after;       // the row read back afterwards
        bool intentLeft;
    };
    const SOV_CPU_THRESHOLD oneValue {1, 95, 80, 70, 60};
    const SOV_CPU_THRESHOLD fourValues {1, 50, 40, 30, 20};
    const Case cases[] = {
        {"standin:fail-file-flush", false, fourValues, "0 90 80 70 60", false},
        {"standin:fail-file-flush", true, fourValues, "1 90 80 70 60", false},
        {"standin:fail-file-flush", true, oneValue, "1 90 80 70 60", false},
        {"standin:fail-directory-flush", false, fourValues, "1 50 40 30 20", true},
        {"standin:fail-directory-flush", true, fourValues, "1 50 40 30 20", true},
        {"standin:fail-directory-flush", true, oneValue, "1 95 80 70 60", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.storedBefore ? ", stored before, " : ", new row, ") + describe(c.typed));
        TempTree tree;
        tree.write("standin/cpucount", "4");
        SOV_CPU_CYCLE cycle {10, 300};
        ASSERT_NE(PutCycletoReg(&cycle), 0);
        if (c.storedBefore) {
            SOV_CPU_THRESHOLD old {1, 90, 80, 70, 60};
            ASSERT_NE(PutCpuThreshold(2, &old), 0);
        }
        tree.write("standin/faults", std::string(c.fault) + "\n");
        EXPECT_EQ(PutCpuThreshold(2, &c.typed), 0);
        EXPECT_NE(tree.log().find("cannot store the settings of CPU row 2"), std::string::npos) << tree.log();
        EXPECT_EQ(intentPending(tree), c.intentLeft);
        tree.write("standin/faults", "");
        SOV_CPU_THRESHOLD row {};
        ASSERT_NE(GetCpuThreshold(2, &row), 0);
        EXPECT_EQ(describe(row), c.after);
        EXPECT_FALSE(intentPending(tree));
        EXPECT_EQ(tree.log().find("completed a record") != std::string::npos, c.intentLeft) << tree.log();
        if (std::filesystem::exists(tree.path(kCpuDir + "CPU2"))) {
            for (const auto &e : std::filesystem::directory_iterator(tree.path(kCpuDir + "CPU2")))
                EXPECT_EQ(e.path().filename().string().find(".tmp"), std::string::npos) << e.path();
        }
        // The next store goes through.
        SOV_CPU_THRESHOLD next {1, 85, 75, 65, 55};
        ASSERT_NE(PutCpuThreshold(2, &next), 0);
        ASSERT_NE(GetCpuThreshold(2, &row), 0);
        EXPECT_EQ(describe(row), "1 85 75 65 55");
    }
}

namespace {

// The quoted arguments of a line of strace's output, in order.
std::vector<std::string> quotedArguments(const std::string &line)
{
    std::vector<std::string> out;
    for (size_t open = line.find('"'); open != std::string::npos; open = line.find('"', open)) {
        size_t close = line.find('"', open + 1);
        if (close == std::string::npos)
            break;
        out.push_back(line.substr(open + 1, close - open - 1));
        open = close + 1;
    }
    return out;
}

// The path strace -y prints for a call's first descriptor:
// "fsync(5</a/b>) = 0", "ftruncate(4</a/c>, 0) = 0".
std::string descriptorPath(const std::string &line)
{
    const size_t open = line.find('<');
    const size_t close = open == std::string::npos ? open : line.find('>', open);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

std::string parentOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

// Runs stores in a child traced by strace (following its threads when
// threads is set, each line then starting with its thread's id) and returns
// the trace's path; "" (with the failure reported) when strace did not
// attach or a store failed. The calls traced are those that change or flush
// files, and access, which the stores mark their returns with.
std::string traceStores(const TempTree &tree, bool threads, const std::function<bool()> &stores)
{
    pid_t child = ::fork();
    if (child < 0)
        return "";
    if (child == 0) {
        ::raise(SIGSTOP); // until strace holds it
        ::_exit(stores() ? 0 : 1);
    }
    int status = 0;
    if (::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status)) {
        ADD_FAILURE() << "the child did not stop";
        return "";
    }
    const std::string trace = tree.path("trace");
    pid_t tracer = ::fork();
    if (tracer == 0) {
        const std::string pid = std::to_string(child);
        std::vector<const char *> argv = {"strace", "-qq", "-y"};
        if (threads)
            argv.push_back("-f");
        for (const char *a : {"-o", trace.c_str(), "-e",
                              "trace=fdatasync,fsync,ftruncate,rename,renameat,renameat2,mkdir,mkdirat,access,"
                              "faccessat,faccessat2",
                              "-p", pid.c_str()})
            argv.push_back(a);
        argv.push_back(nullptr);
        ::execv("/usr/bin/strace", const_cast<char *const *>(argv.data()));
        ::_exit(127);
    }
    // Released once strace has it.
    bool traced = false;
    for (int i = 0; i < 1000 && !traced; ++i) {
        std::ifstream statusFile("/proc/" + std::to_string(child) + "/status");
        for (std::string line; std::getline(statusFile, line);)
            traced = traced || (line.starts_with("TracerPid:") && line.find_first_of("123456789") != std::string::npos);
        if (!traced)
            ::usleep(10000);
    }
    ::kill(child, SIGCONT);
    ::waitpid(child, &status, 0);
    if (tracer > 0)
        ::waitpid(tracer, nullptr, 0);
    if (!traced || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ADD_FAILURE() << (traced ? "a store failed" : "strace did not attach");
        return "";
    }
    return trace;
}

} // namespace

// Every store is on the device when it returns. The stores run traced by
// strace, each followed by a marker call; the trace must show, for every
// file renamed over its old one, that file's new bytes flushed before the
// rename, and the store's intent flushed since it was last written or
// emptied (a store of several files writes its own; one of a single file
// finds the one an earlier record emptied), and, before the marker, the
// directory of every renamed file and the parent of every key made flushed
// after the last change to it.
TEST(CpuService, EveryStoreIsOnTheDeviceWhenItReturns)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    TempTree tree;
    tree.write("standin/cpucount", "4");
    const std::vector<SOV_CPU_THRESHOLD> stores = {
        {1, 90, 80, 70, 60}, // a new row: five values, its keys made
        {1, 95, 80, 70, 60}, // one value
        {0, 85, 75, 65, 55}, // five values over stored ones
        {0, 85, 75, 65, 50}, // one value
        {0, 85, 75, 60, 50}, // one value, after one
    };
    const std::string trace = traceStores(tree, false, [&] {
        for (size_t i = 0; i < stores.size(); ++i) {
            if (PutCpuThreshold(2, &stores[i]) == 0)
                return false;
            ::access(("/sov-store-returned-" + std::to_string(i)).c_str(), F_OK);
        }
        return true;
    });
    ASSERT_FALSE(trace.empty());
    std::ifstream in(trace);
    const std::string intent = tree.path("registry/store.intent");
    bool intentUnflushed = false; // written or emptied since its last flush
    std::set<std::string> flushedBytes, unflushedDirs;
    size_t renames = 0, returned = 0;
    for (std::string line; std::getline(in, line);) {
        SCOPED_TRACE(line);
        const bool succeeded = line.ends_with("= 0");
        if (line.find("sov-store-returned-") != std::string::npos) {
            EXPECT_GT(renames, 0u) << "store " << returned << " replaced no file";
            EXPECT_TRUE(unflushedDirs.empty())
                << "store " << returned << " returned before flushing " << *unflushedDirs.begin();
            flushedBytes.clear();
            unflushedDirs.clear();
            renames = 0;
            ++returned;
        } else if (line.starts_with("ftruncate(")) {
            intentUnflushed = intentUnflushed || descriptorPath(line) == intent;
        } else if (line.starts_with("fdatasync(") && succeeded) {
            flushedBytes.insert(descriptorPath(line));
            intentUnflushed = intentUnflushed && descriptorPath(line) != intent;
        } else if (line.starts_with("fsync(") && succeeded) {
            unflushedDirs.erase(descriptorPath(line));
        } else if (line.starts_with("rename") && succeeded) {
            const std::vector<std::string> paths = quotedArguments(line);
            ASSERT_EQ(paths.size(), 2u);
            EXPECT_TRUE(flushedBytes.count(paths[0])) << "renamed before its bytes were flushed";
            EXPECT_FALSE(intentUnflushed) << "renamed before the store's intent was flushed";
            unflushedDirs.insert(parentOf(paths[1]));
            ++renames;
        } else if (line.starts_with("mkdir") && succeeded) {
            unflushedDirs.insert(parentOf(quotedArguments(line).at(0)));
        }
    }
    EXPECT_EQ(returned, stores.size());
}

// Rows stored at once from many threads (as the console's OK stores them)
// share their flushes, and still each is on the device when its store
// returns. The trace follows every thread; a call that waits is split into
// its start ("<unfinished ...>") and its end ("<... resumed>"). When a row's
// store returns, the trace must show each of its files' bytes and the intent
// flushed before the file was renamed, and, ended after the rename and the
// making of the row's key, a flush started after them of the row's
// directory and of the key's parent: by whichever thread made it.
TEST(CpuService, RowsStoredAtOnceAreEachOnTheDeviceWhenTheirStoreReturns)
{
    if (::access("/usr/bin/strace", X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    TempTree tree;
    constexpr int kRows = 48;
    constexpr int kThreads = 16;
    tree.write("standin/cpucount", std::to_string(kRows));
    const std::string trace = traceStores(tree, true, [] {
        std::atomic<bool> ok {true};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                for (int row = t; row <= kRows; row += kThreads) {
                    const SOV_CPU_THRESHOLD record {1, 95, 85, 75, 65 - row % 10};
                    if (PutCpuThreshold(row, &record) == 0)
                        ok = false;
                    ::access(("/sov-store-returned-" + std::to_string(row)).c_str(), F_OK);
                }
            });
        for (std::thread &t : threads)
            t.join();
        return ok.load();
    });
    ASSERT_FALSE(trace.empty());

    const std::string intent = tree.path("registry/store.intent");
    const std::string cpuDir = tree.path(kCpuDir.substr(0, kCpuDir.size() - 1));
    // The row a key directory of the CPU settings stands for; any other
    // directory (the CPU key itself, made by whichever row came first) is
    // every row's.
    constexpr int kEveryRow = -1;
    auto rowOf = [&](const std::string &dir) {
        if (parentOf(dir) != cpuDir)
            return kEveryRow;
        const std::string name = dir.substr(cpuDir.size() + 1);
        return name == "TOTAL" ? 0 : name.starts_with("CPU") ? std::stoi(name.substr(3)) : kEveryRow;
    };
    bool intentUnflushed = false;
    std::set<std::string> flushedBytes;
    std::set<std::pair<int, std::string>> unflushed; // (row, directory) changed and not flushed since
    std::map<std::string, std::string> started;      // thread: the call it is in
    std::map<std::string, std::set<std::pair<int, std::string>>> clearing; // thread: what its fsync flushes
    std::set<int> returned;
    std::ifstream in(trace);
    for (std::string line; std::getline(in, line);) {
        SCOPED_TRACE(line);
        // "<pid> <call>", the pid padded with blanks to five places.
        const size_t blank = line.find(' ');
        const size_t callStart = line.find_first_not_of(' ', blank);
        ASSERT_NE(callStart, std::string::npos);
        const std::string thread = line.substr(0, blank);
        std::string call = line.substr(callStart);
        bool begins = true, ends = true;
        if (call.ends_with("<unfinished ...>")) {
            started[thread] = call;
            ends = false;
        } else if (call.starts_with("<... ")) {
            call = started[thread] + call; // the call with its end
            begins = false;
        }
        if (call.starts_with("fsync(")) {
            const std::string dir = descriptorPath(call);
            if (begins) {
                auto &flushes = clearing[thread];
                flushes.clear();
                for (const auto &entry : unflushed)
                    if (entry.second == dir)
                        flushes.insert(entry);
            }
            if (ends && call.ends_with("= 0"))
                for (const auto &entry : clearing[thread])
                    unflushed.erase(entry);
        } else if (!ends) {
            continue;
        } else if (call.find("sov-store-returned-") != std::string::npos) {
            const int row = std::stoi(call.substr(call.find("sov-store-returned-") + 19));
            for (const auto &[r, dir] : unflushed)
                EXPECT_TRUE(r != row && r != kEveryRow)
                    << "row " << row << " returned before " << dir << " was flushed";
            returned.insert(row);
        } else if (call.starts_with("ftruncate(")) {
            intentUnflushed = intentUnflushed || descriptorPath(call) == intent;
        } else if (call.starts_with("fdatasync(") && call.ends_with("= 0")) {
            flushedBytes.insert(descriptorPath(call));
            intentUnflushed = intentUnflushed && descriptorPath(call) != intent;
        } else if (call.starts_with("rename") && call.ends_with("= 0")) {
            const std::vector<std::string> paths = quotedArguments(call);
            ASSERT_EQ(paths.size(), 2u);
            EXPECT_TRUE(flushedBytes.count(paths[0])) << "renamed before its bytes were flushed";
            EXPECT_FALSE(intentUnflushed) << "renamed before the store's intent was flushed";
            unflushed.insert({rowOf(parentOf(paths[1])), parentOf(paths[1])});
        } else if (call.starts_with("mkdir") && call.ends_with("= 0")) {
            const std::string made = quotedArguments(call).at(0);
            unflushed.insert({rowOf(made), parentOf(made)});
        }
    }
    EXPECT_EQ(returned.size(), static_cast<size_t>(kRows + 1));
}

// Writers killed at any moment leave temporary value files; the next writer
// into the same keys removes them (only files of the stand-in's pattern).
TEST(CpuService, TemporaryFilesOfKilledWritersGoWithTheNextWriter)
{
    TempTree tree;
    tree.write("standin/cpucount", "2");
    const std::string row = kCpuDir + "CPU1/";
    // Only this one has the form of a temporary value file. The next name has a shorter suffix and
    // the third lacks the V_ prefix, so both must survive.
    tree.write(row + "V_ENABLE.tmpAb12Cd", "DWORD   7\n");
    tree.write(row + "V_ENABLE.tmpnote", "mine");
    tree.write(row + "notes.tmpAb12Cd", "mine");
    // Real kills: writers stopped at random points of their writes.
    int killed = 0;
    // The delay before the kill is computed from the round and lies between 1000 and 9999
    // microseconds: round 6 gives 1000 + 10662 % 9000 = 2662. The kills thus land at different
    // points of the writes.
    for (int round = 0; round < 40; ++round) {
        pid_t pid = ::fork();
        if (pid == 0) {
            // The loop has no exit, so the child can end only by the signal and never returns into
            // GoogleTest's code.
            for (LONG v = 1;; ++v) {
                // The report runs from 90 to 94 and the warning reset from 54 to 60, so every row
                // written keeps the order rule; v = 6 gives 91 and 54.
                SOV_CPU_THRESHOLD t {1, 90 + v % 5, 80, 70, 60 - v % 7};
                PutCpuThreshold(1, &t);
            }
        }
        ::usleep(static_cast<useconds_t>(1000 + (round * 1777) % 9000));
        ::kill(pid, SIGKILL);
        // Waiting here means that the killed writer is really gone before the next one starts, and
        // leaves no zombie.
        int status = 0;
        ::waitpid(pid, &status, 0);
        // Counts only children ended by a signal; one that exited by itself would make the total
        // fall short of 40.
        killed += WIFSIGNALED(status) ? 1 : 0;
    }
    EXPECT_EQ(killed, 40);
    auto temporaries = [&] {
        int n = 0;
        for (const auto &e : std::filesystem::directory_iterator(tree.path(row)))
            n += e.path().filename().string().find(".tmp") != std::string::npos ? 1 : 0;
        return n;
    };
    // Printed for information and not checked, because the number depends on where the kills
    // happened to land.
    std::cout << "temporary files after " << killed << " kills (3 planted): " << temporaries() << "\n";
    // Enable is 0 here and 1 in every row of the killed writers, so the row read back at the end
    // can only be this one.
    SOV_CPU_THRESHOLD t {0, 90, 80, 70, 60};
    ASSERT_NE(PutCpuThreshold(1, &t), 0);
    EXPECT_EQ(temporaries(), 2) << "only the two files of other patterns stay";
    EXPECT_TRUE(std::filesystem::exists(tree.path(row + "V_ENABLE.tmpnote")));
    EXPECT_TRUE(std::filesystem::exists(tree.path(row + "notes.tmpAb12Cd")));
    SOV_CPU_THRESHOLD back {};
    ASSERT_NE(GetCpuThreshold(1, &back), 0);
    EXPECT_EQ(describe(back), "0 90 80 70 60");
}

// Key directories are 0755, values 0644 and a private value 0600, whatever
// the umask; the store's lock file is 0644.
TEST(CpuService, ModesDoNotFollowTheUmask)
{
    TempTree tree;
    tree.write("standin/cpucount", "2");
    // With an empty umask nothing is taken off the modes a file is created with, so the expected
    // 0644 and 0755 must come from the store itself.
    const mode_t old = ::umask(0);
    SOV_CPU_THRESHOLD t {1, 95, 85, 75, 65};
    // The results are kept and checked later: a failing ASSERT returns from the test at once and
    // would leave the whole process with the changed umask.
    const int stored = PutCpuThreshold(1, &t);
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG created = RegCreateKeyEx(SOV_HKEY_LOCAL_MACHINE_VALUE, "SOFTWARE/MIROVAN/SOVAgent/SNMP", 0, "", 0,
                                  KEY_ALL_ACCESS, nullptr, &key, &disposition);
    const char secret[] = "hush";
    // A failed key creation passes its own error on, so one check covers both steps and the key is
    // not used unless it was opened. The size includes the terminating null, 5 bytes for this
    // text.
    LONG privateSet = created == 0 ? SovRegSetPrivateValue(key, "Community", REG_SZ,
                                                           reinterpret_cast<const BYTE *>(secret), sizeof secret)
                                   : created;
    ::umask(old);
    ASSERT_NE(stored, 0);
    ASSERT_EQ(privateSet, 0);
    RegCloseKey(key);
    // Key and value names lie on disk in upper case: SOVAgent becomes SOVAGENT, and the value
    // Community becomes V_COMMUNITY.
    const std::vector<std::pair<std::string, mode_t>> expected = {
        {"registry", 0755},
        {kCpuDir + "CPU1", 0755},
        {kCpuDir + "CPU1/V_FATALREPORT", 0644},
        {"registry/store.lock", 0644},
        {"registry/HKEY_LOCAL_MACHINE/SOFTWARE/MIROVAN/SOVAGENT/SNMP/V_COMMUNITY", 0600},
    };
    for (const auto &[path, mode] : expected) {
        struct stat st {};
        ASSERT_EQ(::stat(tree.path(path).c_str(), &st), 0) << path;
        // The mask drops the file type bits but keeps setuid, setgid and sticky, so a stray one of
        // those would fail the comparison too.
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    }
}

} // namespace
