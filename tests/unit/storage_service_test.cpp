// The stand-in storage settings service of libdevaccess.so against a scratch
// tree.
#include "agentlib/storage_settings.h"
#include "tests/unit/child_processes.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

// The caller's tables, as the console holds them.
struct Tables {
    // The value -7 is neither a valid interval nor a valid count, so a test that gets past its
    // checks has had both set by a read or by itself.
    LONG interval = -7;
    LONG count = -7;
    SOV_STORAGE_NAME HD[SOV_STORAGE_MAX_DEVICES];
    SOV_STORAGE_THRESHOLD value[SOV_STORAGE_MAX_DEVICES];

    Tables()
    {
        // The fill leaves no NUL in the names and no zero in the thresholds. An entry that a call
        // did not write is recognised by it, and a name that was copied without its NUL does not
        // look terminated by luck.
        std::memset(HD, 'x', sizeof HD);
        std::memset(value, 0x5a, sizeof value);
    }
    // The two calls report in opposite ways: a read returns 0 for failure and nonzero for success,
    // a write returns 0 for success and a negative code for failure.
    int read() { return ReadThresholdFromFile(&interval, &count, HD, value); }
    int write() { return WriteThreshold(interval, count, HD, value); }
    std::vector<std::string> names() const
    {
        std::vector<std::string> out;
        for (LONG i = 0; i < count; ++i)
            out.emplace_back(HD[i], strnlen(HD[i], SOV_STORAGE_NAME_SIZE));
        // The length of each name above is bounded by SOV_STORAGE_NAME_SIZE, so a name without a
        // NUL cannot run on into the next entry. A count of zero or below gives an empty list.
        return out;
    }
};

// Gives one group per kind in the order fatal, warning, enable, so {100, 50, 2} becomes "100 50 2"
// and the groups are joined by " | ". A failed comparison then shows the whole record at once.
std::string describe(const SOV_STORAGE_THRESHOLD &t)
{
    std::string out;
    for (const SOV_STORAGE_KIND &k : t.kind)
        out += (out.empty() ? "" : " | ") + std::to_string(k.fatal) + " " + std::to_string(k.warning) + " " +
               std::to_string(k.enable);
    return out;
}

// These are the thresholds of a device that has no stored settings, in the form that describe()
// gives.
const std::string kDefaults = "100 50 2 | 10 3 1 | 10 3 1 | 3 1 1";

std::string listOf(const std::vector<std::string> &names)
{
    std::string out;
    for (const std::string &n : names)
        out += n + "\n";
    return out;
}

TEST(StorageService, DevicesComeFromTheTreesListSortedAndBounded)
{
    // 29 bytes is the longest name that is accepted; the two names lie on either side of that
    // limit.
    const std::string name29(29, 'a');
    const std::string name30(30, 'b');
    // The numbers run from d10000 to d11099, all with five digits, so sorting by name keeps the
    // order of the loop and the first 1024 are d10000 to d11023.
    std::vector<std::string> many;
    for (int i = 0; i < 1100; ++i)
        many.push_back("d" + std::to_string(10000 + i));
    struct Case {
        const char *what;
        std::string file;
        std::vector<std::string> expected;
        const char *logged; // a text the log must hold, or null
    };
    const Case cases[] = {
        {"none", "# no disks here\n\n", {}, nullptr},
        {"three, sorted by name", "sdc\nsda\r\nsdb\n", {"sda", "sdb", "sdc"}, nullptr},
        {"a 29-byte name kept, a 30-byte one left out",
         name30 + "\n" + name29 + "\n",
         {name29},
         "storage device name left out"},
        {"more than the tables hold", listOf(many),
         std::vector<std::string>(many.begin(), many.begin() + SOV_STORAGE_MAX_DEVICES), "the first 1024 are kept"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write("standin/storage_devices", c.file);
        // The tables have room for 1024 devices, so the tests keep them on the heap rather than on
        // the stack.
        auto t = std::make_unique<Tables>();
        ASSERT_NE(t->read(), 0);
        EXPECT_EQ(t->names(), c.expected);
        // No settings file exists in this tree, so 60 is the default interval.
        EXPECT_EQ(t->interval, 60);
        // Every device has the defaults, and the entries past the count are
        // untouched.
        for (LONG i = 0; i < t->count; ++i) {
            ASSERT_EQ(describe(t->value[i]), kDefaults) << i;
        }
        // With a full table there is no entry after the last device, and reading HD[count] would
        // go past the array.
        if (t->count < SOV_STORAGE_MAX_DEVICES) {
            EXPECT_EQ(t->HD[t->count][0], 'x');
        }
        if (c.logged != nullptr) {
            EXPECT_NE(tree.log().find(c.logged), std::string::npos) << tree.log();
        }
    }
}

TEST(StorageService, WithoutAListTheDevicesAreTheMachinesDisks)
{
    std::vector<std::string> disks;
    for (const auto &e : std::filesystem::directory_iterator("/sys/block")) {
        struct stat st {};
        // Disks with hardware behind them have a device entry in sysfs, while loop and RAM disks
        // have none. lstat looks at the entry itself, so it is enough that the link exists.
        if (lstat((e.path() / "device").c_str(), &st) == 0)
            disks.push_back(e.path().filename());
    }
    // Directory order is arbitrary, while the service returns the names sorted.
    std::sort(disks.begin(), disks.end());
    TempTree tree;
    auto t = std::make_unique<Tables>();
    ASSERT_NE(t->read(), 0);
    EXPECT_EQ(t->names(), disks);
}

TEST(StorageService, WrittenSettingsComeBackAndThoseOfAbsentDevicesAreKept)
{
    TempTree tree;
    tree.write("standin/storage_devices", "sda\nsdb\n");
    auto t = std::make_unique<Tables>();
    ASSERT_NE(t->read(), 0);
    t->interval = 3600;
    // The numbers cover the edges of the type and show that no order between the two thresholds is
    // demanded: a fatal of -5 with a warning of 99 is stored as given. The smallest value is
    // written as -2147483647 - 1 because 2147483648 alone does not fit an int.
    t->value[0] = {{{7, 0, 1}, {-5, 99, 2}, {2147483647, -2147483647 - 1, 1}, {1, 0, 2}}};
    t->value[1].kind[3] = {50, 40, 2};
    ASSERT_EQ(t->write(), 0);

    // sda goes away and sdc arrives: sda's settings stay in the file.
    tree.write("standin/storage_devices", "sdc\nsdb\n");
    // A second set of tables is used, so what is found in it can come only from the file and not
    // from the edits above.
    auto u = std::make_unique<Tables>();
    ASSERT_NE(u->read(), 0);
    EXPECT_EQ(u->interval, 3600);
    // The list file names sdc first, but the result is sorted, so index 0 is sdb with its changed
    // last kind and index 1 the new sdc.
    ASSERT_EQ(u->names(), (std::vector<std::string> {"sdb", "sdc"}));
    EXPECT_EQ(describe(u->value[0]), "100 50 2 | 10 3 1 | 10 3 1 | 50 40 2");
    EXPECT_EQ(describe(u->value[1]), kDefaults);
    u->interval = 1;
    // This write does not mention sda. It has to take over the stored line of sda, or the last
    // read below would give the defaults.
    ASSERT_EQ(u->write(), 0);

    tree.write("standin/storage_devices", "sda\n");
    auto v = std::make_unique<Tables>();
    ASSERT_NE(v->read(), 0);
    // The interval comes from the second write and the thresholds of sda from the first, which
    // shows that the two were merged.
    EXPECT_EQ(v->interval, 1);
    EXPECT_EQ(describe(v->value[0]), "7 0 1 | -5 99 2 | 2147483647 -2147483648 1 | 1 0 2");
}

TEST(StorageService, AWriteThatDoesNotFitStoresNothing)
{
    struct Case {
        const char *what;
        // The lambdas in the table capture nothing and therefore convert to a plain function
        // pointer.
        void (*spoil)(Tables &);
    };
    // The interval may run from 1 to 3600, both of which the test above stores. A count of 1025 is
    // one more than the arrays hold, so it must be refused before any entry is read.
    const Case cases[] = {
        {"interval 0", [](Tables &t) { t.interval = 0; }},
        {"interval 3601", [](Tables &t) { t.interval = 3601; }},
        {"count -1", [](Tables &t) { t.count = -1; }},
        {"count 1025", [](Tables &t) { t.count = 1025; }},
        {"a name without its NUL", [](Tables &t) { std::memset(t.HD[1], 'q', SOV_STORAGE_NAME_SIZE); }},
        {"an empty name", [](Tables &t) { t.HD[0][0] = '\0'; }},
        {"a repeated name", [](Tables &t) { std::memcpy(t.HD[1], t.HD[0], SOV_STORAGE_NAME_SIZE); }},
        {"enable flag 0", [](Tables &t) { t.value[1].kind[2].enable = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        tree.write("standin/storage_devices", "sda\nsdb\n");
        auto t = std::make_unique<Tables>();
        ASSERT_NE(t->read(), 0);
        // A good write comes first, so there is a stored file to compare with afterwards.
        ASSERT_EQ(t->write(), 0);
        const std::string before = tree.read("standin/storage");
        // This edit is valid by itself. If the write stored the good entries before it met the
        // spoiled one, the 77 would show up in the file.
        t->value[0].kind[1].fatal = 77;
        c.spoil(*t);
        EXPECT_EQ(t->write(), SOV_STORAGE_ERR_WRITE);
        EXPECT_EQ(tree.read("standin/storage"), before);
        EXPECT_NE(tree.log().find("WriteThreshold"), std::string::npos);
    }
}

TEST(StorageService, AGarbledSettingsFileIsRefusedWithItsLine)
{
    // A device line has twelve numbers, three for each of the four kinds, and then the name. The
    // other entries break one rule each: an interval out of range, an interval given twice, a
    // device given twice and an unknown keyword.
    const char *garbled[] = {
        "interval 60\ndevice 10 5 1 10 5 1 10 5 1 10 5 sda\n",   // eleven numbers
        "interval 60\ndevice 10 5 1 10 5 1 10 5 1 10 5 3 sda\n", // enable 3
        "interval 0\n",
        "interval 60\ninterval 70\n",
        "interval 60\ndevice 10 5 1 10 5 1 10 5 1 10 5 1 sda\ndevice 1 0 1 1 0 1 1 0 1 1 0 1 sda\n",
        "interval 60\nsize 12\n",
    };
    for (const char *file : garbled) {
        SCOPED_TRACE(file);
        TempTree tree;
        tree.write("standin/storage_devices", "sda\n");
        tree.write("standin/storage", file);
        auto t = std::make_unique<Tables>();
        EXPECT_EQ(t->read(), 0);
        EXPECT_NE(tree.log().find("standin/storage line"), std::string::npos) << tree.log();
        EXPECT_EQ(t->write(), SOV_STORAGE_ERR_WRITE);
        // The refused file must stay byte for byte as it was, so that whoever wrote it can still
        // correct it.
        EXPECT_EQ(tree.read("standin/storage"), file);
    }
}

TEST(StorageService, ResetNamesTheDeviceOfTheSameNumberAsTheRead)
{
    TempTree tree;
    tree.write("standin/storage_devices", "sdc\nsda\nsdb\n");
    // Device numbers start at 1 and follow the sorted list, not the file: sda is 1, sdb is 2 and
    // sdc is 3, although sda stands second in the file.
    EXPECT_EQ(ResetStorageService(2), 0);
    EXPECT_NE(tree.log().find("storage monitor woken: reset device 2 (sdb)"), std::string::npos) << tree.log();
    // With three devices the valid numbers are 1 to 3, so these lie just outside both ends, with a
    // negative one added.
    for (int number : {0, 4, -1}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(ResetStorageService(number), SOV_STORAGE_ERR_MONITOR);
    }
    EXPECT_NE(tree.log().find("no storage device number 4"), std::string::npos);
}

TEST(StorageService, DefaultStoresThatDeviceAloneAndFillsTheCallersRecord)
{
    TempTree tree;
    tree.write("standin/storage_devices", "sda\nsdb\nsdc\n");
    auto t = std::make_unique<Tables>();
    ASSERT_NE(t->read(), 0);
    // The second kind is changed for every device and stored, so a reset to the defaults can be
    // told from a record that was left alone.
    for (LONG i = 0; i < t->count; ++i)
        t->value[i].kind[1] = {20, 10, 1};
    ASSERT_EQ(t->write(), 0);

    // Edits in the caller's table that were never written.
    t->interval = 99;
    t->value[0].kind[0] = {8, 4, 1};
    t->value[1].kind[0] = {9, 4, 1};
    // The last argument is an index from 0, while the log counts devices from 1; index 1 is
    // therefore logged as device 2.
    ASSERT_EQ(SetDefaultStorageService(t->interval, t->count, t->HD, t->value, 1), 0);
    EXPECT_EQ(describe(t->value[1]), kDefaults);
    // The unwritten edit of the first device stays in the caller's table; only the record at the
    // given index is filled with the defaults.
    EXPECT_EQ(describe(t->value[0]), "8 4 1 | 20 10 1 | 10 3 1 | 3 1 1");
    EXPECT_NE(tree.log().find("storage monitor woken: defaults of device 2 (sdb)"), std::string::npos);

    auto u = std::make_unique<Tables>();
    ASSERT_NE(u->read(), 0);
    // The edited interval of 99 was passed in but must not reach the file, and neither may the 8 4
    // 1 of the first device, checked next.
    EXPECT_EQ(u->interval, 60);
    EXPECT_EQ(describe(u->value[0]), "100 50 2 | 20 10 1 | 10 3 1 | 3 1 1");
    EXPECT_EQ(describe(u->value[1]), kDefaults);
    EXPECT_EQ(describe(u->value[2]), "100 50 2 | 20 10 1 | 10 3 1 | 3 1 1");

    // Indexes run from 0 to 2 here, so both values are just outside the table.
    for (int index : {-1, 3}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(SetDefaultStorageService(60, t->count, t->HD, t->value, index), SOV_STORAGE_ERR_WRITE);
    }
}

TEST(StorageService, ListedFaultsGiveTheirResultsAndChangeNothing)
{
    struct Case {
        const char *fault;
        int expected;
    };
    const Case cases[] = {
        {"WriteThreshold:-1", -1},      {"WriteThreshold:-2", -2},           {"ResetStorageService:-1", -1},
        {"ResetStorageService:-2", -2}, {"SetDefaultStorageService:-1", -1}, {"SetDefaultStorageService:-2", -2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fault);
        TempTree tree;
        tree.write("standin/storage_devices", "sda\nsdb\n");
        auto t = std::make_unique<Tables>();
        ASSERT_NE(t->read(), 0);
        t->value[0].kind[0].fatal = 555;
        tree.write("standin/faults", std::string("PutLanThreshold\n") + c.fault + "\n");
        const std::string op = std::string(c.fault).substr(0, std::string(c.fault).find(':'));
        int rc = op == "WriteThreshold"        ? t->write()
                 : op == "ResetStorageService" ? ResetStorageService(1)
                                               : SetDefaultStorageService(t->interval, t->count, t->HD, t->value, 0);
        EXPECT_EQ(rc, c.expected);
        EXPECT_FALSE(std::filesystem::exists(tree.path("standin/storage")));
        EXPECT_EQ(t->value[0].kind[0].fatal, 555);
        EXPECT_EQ(tree.log().find("storage monitor woken"), std::string::npos);
    }

    TempTree tree;
    tree.write("standin/faults", "ReadThresholdFromFile\n");
    auto t = std::make_unique<Tables>();
    EXPECT_EQ(t->read(), 0);
}

// Twenty consoles store one device each at once: every device is kept (each
// writer reads, changes and writes the file under the area's lock).
TEST(StorageService, ParallelWritersKeepEveryDevice)
{
    TempTree tree;
    constexpr int kWriters = 20;
    std::string list;
    for (int i = 0; i < kWriters; ++i)
        list += "d" + std::to_string(10 + i) + "\n";
    tree.write("standin/storage_devices", list);
    // Each writer builds its own tables with a single device and does not read first, so it knows
    // nothing of the others. Their lines survive only because the write merges with what the file
    // holds at that moment.
    const std::vector<int> results = runTogether(kWriters, [](int i) {
        auto t = std::make_unique<Tables>();
        // The constructor filled the name with 'x', so it is cleared first; the copied name then
        // has a NUL after it.
        std::memset(t->HD[0], 0, SOV_STORAGE_NAME_SIZE);
        std::string name = "d" + std::to_string(10 + i);
        std::memcpy(t->HD[0], name.data(), name.size());
        // The fatal value of the last kind is i + 5, so each device carries the mark of its
        // writer.
        t->value[0] = {{{100, 50, 2}, {10, 3, 1}, {10, 3, 1}, {i + 5, 1, 1}}};
        t->interval = 60;
        t->count = 1;
        return t->write() == 0 ? 0 : 1;
    });
    EXPECT_EQ(results, std::vector<int>(kWriters, 0));
    auto t = std::make_unique<Tables>();
    ASSERT_NE(t->read(), 0);
    ASSERT_EQ(t->count, kWriters);
    // The names d10 to d29 all have two digits, so the sorted position i belongs to writer i.
    for (int i = 0; i < kWriters; ++i)
        EXPECT_EQ(t->value[i].kind[3].fatal, i + 5) << t->names()[static_cast<size_t>(i)];
}

// The file starts with its format line and ends with its end line; cut
// short (the format line without the end line) it is refused, and not
// overwritten. A file without the format line is read as it is and gets
// both lines at its next write.
TEST(StorageService, ACutFileIsRefusedAndAnOldOneGetsItsLines)
{
    TempTree tree;
    tree.write("standin/storage_devices", "sda\nsdb\n");
    const std::string old = "interval 90\ndevice 10 5 1 10 5 1 10 5 1 10 5 1 sda\n";
    tree.write("standin/storage", old);
    auto t = std::make_unique<Tables>();
    // Reading does not change an old file; the format and end lines come with the write below.
    ASSERT_NE(t->read(), 0);
    EXPECT_EQ(t->interval, 90);
    EXPECT_EQ(t->value[0].kind[0].fatal, 10);
    ASSERT_EQ(t->write(), 0);
    const std::string whole = tree.read("standin/storage");
    EXPECT_TRUE(whole.starts_with("# sov-format storage-settings 1\n")) << whole;
    EXPECT_TRUE(whole.ends_with("\n# sov-end\n")) << whole;

    // Cut inside the last device's name: without the end line "sdb" would
    // read as a device "s" of its own.
    const size_t lastName = whole.rfind(" sdb\n");
    ASSERT_NE(lastName, std::string::npos);
    // The cuts fall after the "s" of the last name, in the middle of the file, right after the
    // format line, and three bytes before the end, which leaves "# sov-e" as an incomplete end
    // line.
    for (size_t cut : {lastName + 2, whole.size() / 2, whole.find('\n') + 1, whole.size() - 3}) {
        SCOPED_TRACE(cut);
        const std::string damaged = whole.substr(0, cut);
        tree.write("standin/storage", damaged);
        auto u = std::make_unique<Tables>();
        EXPECT_EQ(u->read(), 0);
        EXPECT_NE(tree.log().find("standin/storage: the file is cut short"), std::string::npos) << tree.log();
        // t still holds the valid tables of the first read, so the refusal comes from the damaged
        // file and not from the arguments.
        EXPECT_EQ(t->write(), SOV_STORAGE_ERR_WRITE);
        EXPECT_EQ(SetDefaultStorageService(t->interval, t->count, t->HD, t->value, 0), SOV_STORAGE_ERR_WRITE);
        EXPECT_EQ(tree.read("standin/storage"), damaged);
    }
    // Both the format line and the end line are present here, but format number 2 is not one the
    // service accepts.
    tree.write("standin/storage", "# sov-format storage-settings 2\ninterval 60\n# sov-end\n");
    EXPECT_EQ(t->read(), 0);
}

// What a killed writer left (its temporary file) goes with the next writer;
// files of other names stay.
TEST(StorageService, TemporaryFilesOfStoppedWritersGoWithTheNextWriter)
{
    TempTree tree;
    tree.write("standin/storage_devices", "sda\n");
    // A leftover is recognised by the file's own name, ".tmp" and exactly six letters or digits.
    // The names in the second list each miss this in one way: four characters, something after the
    // six, or another base name.
    const std::vector<std::string> stale = {"standin/storage.tmpAb12Cd", "standin/storage.tmp000000"};
    const std::vector<std::string> kept = {"standin/storage.tmpnote", "standin/storage.tmpAb12Cd.bak",
                                           "standin/storages.tmpAb12Cd"};
    for (const std::string &f : stale)
        tree.write(f, "interval 5\n");
    for (const std::string &f : kept)
        tree.write(f, "mine");
    auto t = std::make_unique<Tables>();
    ASSERT_NE(t->read(), 0);
    // A read must not remove them, since it cannot be the one to clean up; the removal is part of
    // the write.
    EXPECT_TRUE(std::filesystem::exists(tree.path(stale[0]))) << "a reader leaves them";
    ASSERT_EQ(t->write(), 0);
    for (const std::string &f : stale)
        EXPECT_FALSE(std::filesystem::exists(tree.path(f))) << f;
    for (const std::string &f : kept)
        EXPECT_TRUE(std::filesystem::exists(tree.path(f))) << f;
    EXPECT_NE(tree.log().find("removed " + tree.path(stale[0])), std::string::npos) << tree.log();
}

// Modes come from the stand-in, not from the umask.
TEST(StorageService, ModesDoNotFollowTheUmask)
{
    TempTree tree; // no standin/ yet: the write makes it
    const mode_t old = ::umask(0);
    auto t = std::make_unique<Tables>();
    // No read is done here, so count and interval are set by hand. A count of 0 is valid and still
    // writes the file.
    t->count = 0;
    t->interval = 60;
    // The result is kept and checked after the umask is restored, as a failing ASSERT leaves the
    // test at once.
    const int rc = t->write();
    ::umask(old);
    ASSERT_EQ(rc, 0);
    for (const auto &[path, mode] : std::vector<std::pair<std::string, mode_t>> {
             {"standin", 0755}, {"standin/storage", 0644}, {"standin/storage.lock", 0644}}) {
        struct stat st {};
        ASSERT_EQ(::stat(tree.path(path).c_str(), &st), 0) << path;
        // The mask drops the file type and keeps the permission bits along with setuid, setgid and
        // sticky, so an unexpected special bit fails the comparison as well.
        EXPECT_EQ(st.st_mode & 07777, mode) << path;
    }
}

} // namespace
