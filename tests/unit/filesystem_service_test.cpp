// The stand-in file-system settings service of libhwprobe.so against a
// scratch tree.
#include "agentlib/filesystem_settings.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <vector>

namespace {

const std::string kSettings = "data/SOVFs.conf";

// A list read through the service; freed with the service's own free.
struct List {
    // Members are initialised in declaration order, and the read into `result` uses both others,
    // so `head` and `interval` must stay above it. The service fills this first record itself and
    // appends further ones.
    SOV_FS_THRESHOLD *head = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    // -7 is no valid interval, so a read that leaves it untouched can be noticed.
    LONG interval = -7;
    int result = File_ReadThresholdFromFile(head, &interval);
    ~List() { FreeMemofStruct(&head); }

    // The walk begins at `head` itself, so one file system means one record. The pointers are
    // valid only as long as this List lives.
    std::vector<const SOV_FS_THRESHOLD *> records() const
    {
        std::vector<const SOV_FS_THRESHOLD *> out;
        for (const SOV_FS_THRESHOLD *r = head; r != nullptr; r = r->next)
            out.push_back(r);
        return out;
    }
    std::vector<std::string> paths() const
    {
        std::vector<std::string> out;
        for (const SOV_FS_THRESHOLD *r : records())
            out.push_back(r->path);
        return out;
    }
};

// mode | fatal report/reset percent, warning report/reset percent | the same as space
std::string describe(const SOV_FS_THRESHOLD &r)
{
    auto n = [](LONG v) { return std::to_string(v); };
    // The order within each group is fatal report, fatal reset, warning report, warning reset, the
    // same as in record()'s arrays.
    return n(r.mode) + " | " + n(r.fatalReportPercent) + " " + n(r.fatalResetPercent) + " " +
           n(r.warningReportPercent) + " " + n(r.warningResetPercent) + " | " + n(r.fatalReportSpace) + " " +
           n(r.fatalResetSpace) + " " + n(r.warningReportSpace) + " " + n(r.warningResetSpace);
}

SOV_FS_THRESHOLD record(const std::string &path, LONG mode, std::array<LONG, 4> percent, std::array<LONG, 4> space)
{
    // Zeroing the record makes `next` null and leaves a zero byte after the longest path that
    // strncpy can copy below.
    SOV_FS_THRESHOLD r {};
    std::strncpy(r.path, path.c_str(), sizeof r.path - 1);
    r.mode = mode;
    r.fatalReportPercent = percent[0];
    r.fatalResetPercent = percent[1];
    r.warningReportPercent = percent[2];
    r.warningResetPercent = percent[3];
    r.fatalReportSpace = space[0];
    r.fatalResetSpace = space[1];
    r.warningReportSpace = space[2];
    r.warningResetSpace = space[3];
    return r;
}

// Whole size in MiB, rounded down. The block count is widened before it is multiplied. If the path
// cannot be measured the test fails but goes on with 0.
uint64_t sizeMiB(const std::string &path)
{
    struct statvfs st {};
    EXPECT_EQ(::statvfs(path.c_str(), &st), 0) << path;
    return static_cast<uint64_t>(st.f_blocks) * st.f_frsize / 1048576;
}

TEST(FilesystemService, MountsOfTheMachineAreListedOncePseudoOnesLeftOut)
{
    TempTree tree;
    // These names need escapes in a mount list: a space is written \040, a tab \011 and a
    // backslash \134.
    for (const char *dir : {"a b", "tab\there", "back\\slash", "stacked"})
        std::filesystem::create_directories(tree.path(dir));
    const std::string r = tree.root();
    // Fields as the kernel writes them: the mount point is the fifth, the
    // type and source follow the lone "-".
    tree.write("standin/mountinfo", "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                                    "23 22 0:5 / /proc rw - proc proc rw\n"
                                    "24 22 0:6 / " +
                                        r +
                                        "/a\\040b rw shared:2 master:3 - ext4 /dev/sdb\\0401 rw\n"
                                        "25 22 0:7 / " +
                                        r +
                                        "/tab\\011here rw - tmpfs tmpfs rw\n"
                                        "26 22 0:8 / " +
                                        r +
                                        "/back\\134slash rw - xfs /dev/sdc rw\n"
                                        "27 22 0:9 / " +
                                        r +
                                        "/stacked rw - ext4 /dev/lower rw\n"
                                        "28 27 0:10 / " +
                                        r +
                                        "/stacked rw - ext4 /dev/upper rw\n"
                                        "29 22 0:11 / " +
                                        r +
                                        "/gone rw - ext4 /dev/sdd rw\n"
                                        "30 22 0:12 / /sys/fs/cgroup rw - cgroup2 cgroup2 rw\n"
                                        "garbage line\n");
    List list;
    // The malformed last line is skipped and does not fail the read. /gone was never created, so
    // it is left out along with /proc and the cgroup mount.
    ASSERT_EQ(list.result, 1);
    EXPECT_EQ(list.paths(),
              (std::vector<std::string> {"/", r + "/a b", r + "/tab\there", r + "/back\\slash", r + "/stacked"}));
    // The top of the stacked mounts; sources are decoded too.
    EXPECT_STREQ(list.records()[1]->text, "ext4 /dev/sdb 1");
    EXPECT_STREQ(list.records()[4]->text, "ext4 /dev/upper");
    // There is no settings file in this tree, so this is the default interval.
    EXPECT_EQ(list.interval, 300);
}

TEST(FilesystemService, WithoutAListTheMachinesOwnMountsAreRead)
{
    // The tree is left empty, with neither "standin/filesystems" nor "standin/mountinfo", so the
    // result depends on the machine and only general properties can be checked.
    TempTree tree;
    List list;
    ASSERT_EQ(list.result, 1);
    std::vector<std::string> paths = list.paths();
    EXPECT_NE(std::find(paths.begin(), paths.end(), "/"), paths.end());
    EXPECT_EQ(std::find(paths.begin(), paths.end(), "/proc"), paths.end());
    for (const std::string &p : paths) {
        struct statvfs st {};
        EXPECT_EQ(::statvfs(p.c_str(), &st), 0) << p;
        // Pseudo file systems commonly report no blocks, so a size above zero separates them from
        // real storage.
        EXPECT_GT(st.f_blocks, 0u) << p;
    }
}

TEST(FilesystemService, NewFileSystemsAreNotMonitoredWithDefaultThresholds)
{
    TempTree tree;
    tree.write("standin/filesystems", tree.root() + "\n");
    List list;
    ASSERT_EQ(list.result, 1);
    ASSERT_EQ(list.records().size(), 1u);
    // The free-space forms are the percents' forms in 100 MiB units.
    const long long s = static_cast<long long>(sizeMiB(tree.root()) / 100);
    // One percent of the size is `s`, so 90 percent used becomes 10 percent free: at 51250 MiB s
    // is 512 and the value 5120. Large disks are capped at the greatest 32-bit number.
    auto space = [&](long long p) { return std::to_string(std::min(s * (100 - p), 2147483647LL)); };
    EXPECT_EQ(describe(*list.head),
              "2 | 90 85 80 75 | " + space(90) + " " + space(85) + " " + space(80) + " " + space(75));
    EXPECT_EQ(list.interval, 300);
}

TEST(FilesystemService, StoredSettingsComeBackAndOtherPathsKeepTheirs)
{
    TempTree tree;
    const std::string odd = tree.root() + "/odd name\nwith\\";
    std::filesystem::create_directories(odd);
    tree.write("standin/filesystems", "/\n");
    // A path that is not mounted now keeps its line through a write.
    tree.write(kSettings, "interval 60\nfs 1 2 3 4 3 5 6 7 8 /old\n");
    SOV_FS_THRESHOLD second = record(odd, 4, {90, 89, 70, 60}, {500, 501, 1500, 2000});
    // Storing does not apply the rules of TestInputFilesysParameter: -1 and the greatest 32-bit
    // value are written as given, which checks that both survive the round trip.
    SOV_FS_THRESHOLD first = record("/", 3, {95, 90, 85, 80}, {-1, 0, 7, 2147483647});
    first.next = &second;
    EXPECT_EQ(ResetFilesysService(&first, 1200), -1); // stored; no monitor listening
    // Comparing from "interval" on skips the format line. An "fs" line holds the fatal space pair,
    // the fatal percent pair, the mode, the warning space pair, the warning percent pair and the
    // path, so "/" gives -1 0, 95 90, 3, 7 2147483647, 85 80.
    EXPECT_EQ(tree.read(kSettings).substr(tree.read(kSettings).find("interval")),
              "interval 1200\n"
              "fs 1 2 3 4 3 5 6 7 8 /old\n"
              "fs -1 0 95 90 3 7 2147483647 85 80 /\n"
              "fs 500 501 90 89 4 1500 2000 70 60 " +
                  tree.root() + "/odd\\040name\\012with\\134\n# sov-end\n");

    // The path has a line end in it, so it is read back through the mounts
    // rather than a list of one path per line.
    std::filesystem::remove(tree.path("standin/filesystems"));
    tree.write("standin/mountinfo", "1 0 0:1 / / rw - ext4 /dev/root rw\n2 1 0:2 / " + tree.root() +
                                        "/odd\\040name\\012with\\134 rw - ext4 /dev/x rw\n");
    List list;
    ASSERT_EQ(list.result, 1);
    EXPECT_EQ(list.interval, 1200);
    // The order follows the mount list, and the path comes back with its real space, line end and
    // backslash.
    ASSERT_EQ(list.paths(), (std::vector<std::string> {"/", odd}));
    EXPECT_EQ(describe(*list.records()[0]), "3 | 95 90 85 80 | -1 0 7 2147483647");
    EXPECT_EQ(describe(*list.records()[1]), "4 | 90 89 70 60 | 500 501 1500 2000");
}

TEST(FilesystemService, TheReloadReachesAListeningMonitor)
{
    TempTree tree;
    tree.write("standin/filesystems", "/\n");
    std::filesystem::create_directories(tree.path("events"));
    const std::string fifo = tree.path("events/Filesys_Threshold_Event");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // O_NONBLOCK lets the read end open without waiting for a writer. It has to be open before the
    // reset, since a listener is what turns the result from -1 into 0.
    int listener = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(listener, 0);
    SOV_FS_THRESHOLD r = record("/", 2, {90, 85, 80, 75}, {0, 0, 0, 0});
    EXPECT_EQ(ResetFilesysService(&r, 300), 0);
    char byte = 0;
    // The byte is already in the pipe when the reset returns, so one read is enough.
    EXPECT_EQ(::read(listener, &byte, 1), 1);
    ::close(listener);
}

TEST(FilesystemService, ValidationBits)
{
    TempTree tree;
    const std::string root = tree.root();
    // Thresholds are LONG values, so the size is capped to fit one.
    const LONG size = static_cast<LONG>(std::min<uint64_t>(sizeMiB(root), 2147483647));
    struct Case {
        const char *name;
        SOV_FS_THRESHOLD r;
        LONG interval;
        int bits;
    };
    // The bits add up over the faults: 0x1 interval, 0x10 too large, 0x100 too small, 0x1000 out
    // of order, 0x10000 cannot be judged. Percents must fall strictly from fatal report to warning
    // reset, so 90 85 85 75 fails; free space must rise strictly, so 10 5 20 30 fails. When the
    // size is capped, no larger value can be written, and that case expects 0.
    const Case cases[] = {
        {"not monitored: thresholds not judged", record(root, 2, {500, -5, 0, 0}, {-1, -1, -1, -1}), 300, 0},
        {"percent, widest", record(root, 3, {100, 2, 1, 0}, {-1, -1, -1, -1}), 1, 0},
        {"percent, fatal above 100", record(root, 3, {101, 85, 80, 75}, {}), 3600, 0x10},
        {"percent, warning too small", record(root, 3, {90, 85, 0, -1}, {}), 300, 0x100},
        {"percent, resets out of order", record(root, 3, {90, 90, 80, 75}, {}), 300, 0x1000},
        {"percent, warning above fatal reset", record(root, 3, {90, 85, 85, 75}, {}), 300, 0x1000},
        {"interval 0 and 3601", record(root, 2, {}, {}), 0, 0x1},
        {"interval 3601", record(root, 2, {}, {}), 3601, 0x1},
        {"space, whole size", record(root, 4, {}, {0, 1, 2, size}), 300, 0},
        {"space above the size", record(root, 4, {}, {0, 1, 2, size == 2147483647 ? size : size + 1}), 300,
         size == 2147483647 ? 0 : 0x10},
        {"space negative", record(root, 4, {}, {-1, 1, 2, 3}), 300, 0x100},
        {"space out of order", record(root, 4, {}, {10, 5, 20, 30}), 300, 0x1000},
        {"space on a path that cannot be measured", record(root + "/none", 4, {}, {0, 1, 2, 3}), 300, 0x10000},
        {"mode 5", record(root, 5, {90, 85, 80, 75}, {}), 300, 0x10000},
        {"mode 1", record(root, 1, {90, 85, 80, 75}, {}), 0, 0x10001},
    };
    for (const Case &c : cases)
        EXPECT_EQ(TestInputFilesysParameter(&c.r, c.interval), c.bits) << c.name;

    // Every record of the list is judged.
    SOV_FS_THRESHOLD a = record(root, 3, {90, 85, 80, 75}, {});
    // The fault sits in the second record, so judging just the first would give 0.
    SOV_FS_THRESHOLD b = record(root, 3, {101, 85, 80, 75}, {});
    a.next = &b;
    EXPECT_EQ(TestInputFilesysParameter(&a, 300), 0x10);
    EXPECT_EQ(TestInputFilesysParameter(nullptr, 300), 0x10000);
}

TEST(FilesystemService, FailuresStoreNothing)
{
    // The last three fields are the results expected from the read, the validation and the reset.
    struct Case {
        const char *faults;
        const char *settings; // the settings file before; null: none
        int read;
        int test;
        int reset;
    };
    // Each fault hits only the operation it names: with the read made to fail, the reset still
    // stores and returns -1. A malformed settings file fails both the read and the reset, while
    // validation does not depend on it.
    const Case cases[] = {
        {"File_ReadThresholdFromFile\n", nullptr, 0, 0, -1},
        {"TestInputFilesysParameter\n", nullptr, 1, 0x10000, -1},
        {"ResetFilesysService\n", nullptr, 1, 0, -2},
        {"", "interval 60\nfs 1 2 3 4 9 5 6 7 8 /\n", 0, 0, -2}, // mode 9
        {"", "interval sixty\n", 0, 0, -2},
        {"", "interval 60\nfs 1 2 3 4 2 5 6 7 8 /\nfs 1 2 3 4 2 5 6 7 8 /\n", 0, 0, -2}, // the same path twice
        {"", "fs 1 2 3 4 2 5 6 7 /\n", 0, 0, -2},                                        // a number short
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.faults) + (c.settings ? c.settings : ""));
        TempTree tree;
        tree.write("standin/filesystems", "/\n");
        tree.write("standin/faults", c.faults);
        if (c.settings != nullptr)
            tree.write(kSettings, c.settings);
        // With no settings file before, the file must still read as empty afterwards.
        const std::string before = c.settings != nullptr ? c.settings : "";
        List list;
        EXPECT_EQ(list.result, c.read);
        EXPECT_EQ(list.records().size(), 1u); // nothing appended on a failed read
        SOV_FS_THRESHOLD r = record("/", 3, {90, 85, 80, 75}, {});
        EXPECT_EQ(TestInputFilesysParameter(&r, 60), c.test);
        EXPECT_EQ(ResetFilesysService(&r, 60), c.reset);
        // The rows that return -1 did store their record, so the file is compared only after a
        // refusal.
        if (c.reset == -2) {
            EXPECT_EQ(tree.read(kSettings), before);
        }
    }
    // A record the service cannot store is refused whole.
    TempTree tree;
    // The valid record comes first, so a service that wrote records one by one would have created
    // the file before reaching the one with mode 7.
    SOV_FS_THRESHOLD good = record("/", 3, {90, 85, 80, 75}, {});
    SOV_FS_THRESHOLD bad = record("/x", 7, {90, 85, 80, 75}, {});
    good.next = &bad;
    EXPECT_EQ(ResetFilesysService(&good, 60), -3);
    EXPECT_FALSE(std::filesystem::exists(tree.path(kSettings)));
}

// A line of spaces in the settings is skipped like an empty one (it used to
// be read past its end), and a listed path that is not absolute is left out,
// as storing what was read would refuse it.
// A mount point that is not an absolute path (measurable relative to the
// working directory, but never storable) is left out, from a test tree's list
// and from a mount table alike, so that what was read can be stored again.
TEST(FilesystemService, BlankLinesAndRelativeMountPoints)
{
    const struct {
        const char *file, *text;
    } sources[] = {
        {"standin/filesystems", "relative\n.\n/\n"},
        {"standin/mountinfo", "21 1 8:1 / . rw - ext4 /dev/sda1 rw\n22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                              "23 22 8:2 / tmp rw - ext4 /dev/sda2 rw\n"},
    };
    for (const auto &source : sources) {
        SCOPED_TRACE(source.file);
        TempTree tree;
        tree.write(source.file, source.text);
        tree.write(kSettings, "   \ninterval 60\n \nfs 1 2 95 90 3 3 4 85 80 /\n");
        List list;
        ASSERT_EQ(list.result, 1);
        EXPECT_EQ(list.paths(), std::vector<std::string> {"/"});
        EXPECT_EQ(list.interval, 60);
        EXPECT_EQ(describe(*list.head), "3 | 95 90 85 80 | 1 2 3 4");
        EXPECT_EQ(ResetFilesysService(list.head, list.interval), -1);
    }
}

TEST(FilesystemService, FreeReleasesTheWholeList)
{
    // Under the leak checker: the caller's first record goes too.
    auto *head = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    head->next = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    FreeMemofStruct(&head);
    EXPECT_EQ(head, nullptr);
    // The first call set `head` to null, so this one has an empty list to free. The next passes no
    // list address at all.
    FreeMemofStruct(&head);
    FreeMemofStruct(nullptr);
}

// Twenty consoles store one file system each at once: every path is kept.
TEST(FilesystemService, ParallelWritersKeepEveryPath)
{
    TempTree tree;
    constexpr int kWriters = 20;
    const std::vector<int> results = runTogether(kWriters, [](int i) {
        // The fatal percent varies with the writer, so a line mixed up between writers shows:
        // writer 13 stores 93 for /p13.
        SOV_FS_THRESHOLD r = record("/p" + std::to_string(i), 3, {90 + i % 10, 85, 80, 75}, {1, 2, 3, 4});
        int rc = ResetFilesysService(&r, 300);
        // Both 0 and -1 mean stored; they differ only in whether a monitor was listening.
        return rc == 0 || rc == -1 ? 0 : 1;
    });
    EXPECT_EQ(results, std::vector<int>(kWriters, 0));
    const std::string file = tree.read(kSettings);
    // The line end in the search text matters, as /p1 would otherwise also be found inside /p10.
    for (int i = 0; i < kWriters; ++i)
        EXPECT_NE(file.find(" " + std::to_string(90 + i % 10) + " 85 3 3 4 80 75 /p" + std::to_string(i) + "\n"),
                  std::string::npos)
            << i << "\n"
            << file;
}

// A settings file cut short (its format line, no end line) is refused and
// never overwritten; one without the format line is read as it is and gets
// both lines at its next write.
TEST(FilesystemService, ACutFileIsRefusedAndAnOldOneGetsItsLines)
{
    TempTree tree;
    tree.write("standin/filesystems", "/\n/srv/logs\n");
    // This file has neither a format line nor an end line, so the service cannot tell whether it
    // is complete and takes it as it stands.
    tree.write(kSettings, "interval 120\nfs 1 2 95 90 3 3 4 85 80 /srv/logs\n");
    {
        List list;
        ASSERT_EQ(list.result, 1) << tree.log();
        EXPECT_EQ(list.interval, 120);
        // Index 1 is /srv/logs, because the listed paths come back in list order after "/".
        EXPECT_EQ(describe(*list.records()[1]), "3 | 95 90 85 80 | 1 2 3 4");
    }
    SOV_FS_THRESHOLD root = record("/", 3, {90, 85, 80, 75}, {1, 2, 3, 4});
    ASSERT_EQ(ResetFilesysService(&root, 120), -1);
    const std::string whole = tree.read(kSettings);
    EXPECT_TRUE(whole.starts_with("# sov-format filesystem-settings 1\n")) << whole;
    // The line for /srv/logs survives a write that names only "/", and the new line goes after it.
    EXPECT_TRUE(whole.ends_with("/srv/logs\nfs 1 2 90 85 3 3 4 80 75 /\n# sov-end\n")) << whole;

    // Without the end line, a cut inside "/srv/logs" would read as an
    // unmonitored "/srv/l".
    tree.write(kSettings, whole.substr(0, whole.find("/srv/logs") + 6) + "\n");
    // The cut text keeps the format line but ends after "/srv/l", six characters into the path. It
    // is saved here to show below that the refused reset leaves the file as it was.
    const std::string cut = tree.read(kSettings);
    List list;
    EXPECT_EQ(list.result, 0);
    EXPECT_NE(tree.log().find("SOVFs.conf: the file is cut short"), std::string::npos) << tree.log();
    EXPECT_EQ(ResetFilesysService(&root, 60), -2);
    EXPECT_EQ(tree.read(kSettings), cut);
}

// What a killed writer left (its temporary file) goes with the next writer.
TEST(FilesystemService, TemporaryFilesOfStoppedWritersGoWithTheNextWriter)
{
    TempTree tree;
    // Six characters follow ".tmp" here and one in the next name. Only the first form is removed,
    // so another file that merely begins alike is left in place.
    tree.write("data/SOVFs.conf.tmpQ1w2E3", "interval 5\n");
    tree.write("data/SOVFs.conf.tmpx", "not one of ours");
    SOV_FS_THRESHOLD root = record("/", 2, {90, 85, 80, 75}, {1, 2, 3, 4});
    // The removal happens as part of a successful write, so the result is checked before the
    // directory is looked at.
    ASSERT_EQ(ResetFilesysService(&root, 60), -1);
    EXPECT_FALSE(std::filesystem::exists(tree.path("data/SOVFs.conf.tmpQ1w2E3")));
    EXPECT_TRUE(std::filesystem::exists(tree.path("data/SOVFs.conf.tmpx")));
}

// Reading the list over many mounts and as many stored paths, and storing a
// tenth of them, finds every path given and changes it in place (how the
// time grows with the mounts is the benchmarks' to measure, not a test's).
TEST(FilesystemService, ManyMountsAndPaths)
{
    constexpr int n = 100000;
    TempTree tree;
    // n mount points that cannot be measured (left out after they are all
    // indexed), then the root; each stored path once.
    std::string mounts, stored = "interval 300\n";
    for (int k = 0; k < n; ++k) {
        const std::string id = std::to_string(k);
        mounts += id + " 1 0:" + id + " / /nonexistent-sov-mount/m" + id + " rw - ext4 /dev/x" + id + " rw\n";
        stored += "fs 1 2 90 85 2 3 4 80 75 /stored/p" + id + "\n";
    }
    mounts += "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n";
    tree.write("standin/mountinfo", mounts);
    std::vector<SOV_FS_THRESHOLD> given(static_cast<size_t>(n / 10));
    for (size_t i = 0; i < given.size(); ++i) {
        given[i] = record("/stored/p" + std::to_string(i * 10), 3, {95, 90, 85, 80}, {1, 2, 3, 4});
        given[i].next = i + 1 < given.size() ? &given[i + 1] : nullptr;
    }
    tree.write(kSettings, stored);
    {
        List list;
        EXPECT_EQ(list.result, 1) << tree.log();
        EXPECT_EQ(list.paths(), std::vector<std::string> {"/"});
    }
    EXPECT_EQ(ResetFilesysService(given.data(), 300), -1);
    // Every path given was found and changed in place; the others kept theirs.
    const std::string file = tree.read(kSettings);
    EXPECT_NE(file.find("\nfs 1 2 95 90 3 3 4 85 80 /stored/p10\nfs 1 2 90 85 2 3 4 80 75 /stored/p11\n"),
              std::string::npos);
    // The format line, three comments, the interval, the paths, the end line.
    EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), n + 6);
}

} // namespace
