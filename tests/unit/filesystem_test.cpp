// The file-system panel's arithmetic and decisions, without a screen. OK's
// pass runs over the stand-in settings service in a scratch tree.
#include "monsetup/filesystem.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace settings::filesystems;

namespace {

constexpr uint64_t kBigS = 50000000; // 5 * 10^7 units: a file system of about 4.7 PiB

// mode | fatal report/reset percent, warning report/reset percent | the same as space
std::string describe(const SOV_FS_THRESHOLD &r)
{
    auto n = [](LONG v) { return std::to_string(v); };
    return n(r.mode) + " | " + n(r.fatalReportPercent) + " " + n(r.fatalResetPercent) + " " +
           n(r.warningReportPercent) + " " + n(r.warningResetPercent) + " | " + n(r.fatalReportSpace) + " " +
           n(r.fatalResetSpace) + " " + n(r.warningReportSpace) + " " + n(r.warningResetSpace);
}

// Percents 90 85 80 75 and, for S = 50, their spaces 500 750 1000 1250.
SOV_FS_THRESHOLD stored(LONG mode, const char *path = "/")
{
    SOV_FS_THRESHOLD r {};
    std::strncpy(r.path, path, sizeof r.path - 1);
    r.mode = mode;
    r.fatalReportPercent = 90;
    r.fatalResetPercent = 85;
    r.warningReportPercent = 80;
    r.warningResetPercent = 75;
    r.fatalReportSpace = 500;
    r.fatalResetSpace = 750;
    r.warningReportSpace = 1000;
    r.warningResetSpace = 1250;
    return r;
}

// Entries in slot order: fatal report, warning report, fatal reset, warning reset.
FsEntries entries(const char *fatalReport, const char *warningReport, const char *fatalReset, const char *warningReset)
{
    return {fatalReport, warningReport, fatalReset, warningReset};
}

// The panel's state over a working and a reference list, both copies of the
// given records (allocated as the service allocates them).
struct Panel {
    FsPanelState st;
    explicit Panel(const std::vector<SOV_FS_THRESHOLD> &records, std::vector<uint64_t> sizes,
                   size_t referenceLength = SIZE_MAX)
    {
        st.FSdata = copy(records, records.size());
        st.PreFSdata = copy(records, std::min(referenceLength, records.size()));
        st.FSsize = std::move(sizes);
        st.FScycle = st.PreFScycle = 300;
        st.last_radio = records.empty() ? 0 : records[0].mode;
    }
    ~Panel()
    {
        FreeMemofStruct(&st.FSdata);
        FreeMemofStruct(&st.PreFSdata);
    }
    SOV_FS_THRESHOLD &at(size_t i) { return *FsRecordAt(st.FSdata, i); }

    static SOV_FS_THRESHOLD *copy(const std::vector<SOV_FS_THRESHOLD> &records, size_t n)
    {
        SOV_FS_THRESHOLD *head = nullptr;
        SOV_FS_THRESHOLD **tail = &head;
        for (size_t i = 0; i < n; ++i) {
            auto *r = static_cast<SOV_FS_THRESHOLD *>(std::malloc(sizeof(SOV_FS_THRESHOLD)));
            *r = records[i];
            r->next = nullptr;
            *tail = r;
            tail = &r->next;
        }
        return head;
    }
};

TEST(FilesystemRules, Conversions)
{
    struct Case {
        uint64_t size;
        int64_t value;
        int direction;
        int64_t expected;
    };
    const Case cases[] = {
        {50, 90, 0, 500},
        {50, 500, 1, 90},
        {50, 501, 1, 89},
        {50, 0, 1, 100},
        {50, 5000, 1, 0},
        {50, 100, 0, 0},
        {1, 99, 1, 1},
        {0, 90, 0, 0},
        {0, 500, 1, 0}, // nothing to divide by
        // Far past what 32 bits hold: exact.
        {kBigS, 0, 0, 5000000000LL},
        {kBigS, 2000000000, 1, 60},
        {kBigS, 90, 0, 500000000},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ConvertThreshold(c.size, c.value, c.direction), c.expected)
            << "S " << c.size << " value " << c.value << " direction " << c.direction;

    EXPECT_EQ(FsSizeUnits(1280000, 4096), 50u);                   // 5000 MiB
    EXPECT_EQ(FsSizeUnits(25599, 4096), 0u);                      // just under 100 MiB
    EXPECT_EQ(FsSizeUnits(UINT64_MAX, 4096), UINT64_MAX / 25600); // no overflow in the product
}

TEST(FilesystemRules, BothFormsFollowTheTypedForm)
{
    struct Case {
        const char *name;
        uint64_t size;
        bool space; // typed as free space, else as percent
        FsEntries typed;
        const char *expected;
    };
    const Case cases[] = {
        {"percents", 50, false, entries("95", "70", "90", "60"), "3 | 95 90 70 60 | 250 500 1500 2000"},
        {"percent 101 and -1 keep both forms", 50, false, entries("101", "-1", "90", "x"),
         "3 | 90 90 80 75 | 500 500 1000 1250"},
        {"free space: resets put below their reports", 50, true, entries("500", "1000", "500", "1000"),
         "4 | 90 89 80 79 | 500 500 1000 1000"},
        {"free space 501", 50, true, entries("501", "1000", "750", "1250"), "4 | 89 85 80 75 | 501 750 1000 1250"},
        {"free space above 100 S keeps both forms", 50, true, entries("5001", "-1", "750", "1250"),
         "4 | 90 85 80 75 | 500 750 1000 1250"},
        // Below 100 MiB: no division; a space in bounds is kept, percents stay.
        {"S = 0", 0, true, entries("0", "10", "0", "0"), "4 | 90 85 80 75 | 0 0 1000 0"},
        {"S = 0 in percent", 0, false, entries("95", "70", "90", "60"), "3 | 95 90 70 60 | 0 0 0 0"},
        // 100 * S is 5 * 10^9: 2 * 10^9 is in bounds and kept (a 32-bit bound
        // would have dropped it).
        {"huge, space", kBigS, true, entries("2000000000", "2147483647", "100", "0"),
         "4 | 60 59 57 56 | 2000000000 100 2147483647 0"},
        // 0 % is 5 * 10^9 MiB free: held at the field's largest, never wrapped.
        {"huge, percent", kBigS, false, entries("90", "0", "1", "50"),
         "3 | 90 1 0 50 | 500000000 2147483647 2147483647 2147483647"},
    };
    for (const Case &c : cases) {
        SOV_FS_THRESHOLD r = stored(c.space ? 4 : 3);
        if (c.space)
            BytesToPercent(r, c.size, c.typed);
        else
            PercentToBytes(r, c.size, c.typed);
        EXPECT_EQ(describe(r), c.expected) << c.name;
    }
}

TEST(FilesystemRules, BoundsCheck)
{
    const std::array<int64_t, 4> over {0, 0, 0, 101};
    const std::array<int64_t, 4> negative {5, -1, 0, 0};
    const std::array<int64_t, 4> both {-5, 0, 101, 0};
    const std::array<int64_t, 4> edge {0, 100, 100, 0};
    EXPECT_EQ(TestCurrentFSValue(over, 100), 1);
    EXPECT_EQ(TestCurrentFSValue(negative, 100), 2);
    EXPECT_EQ(TestCurrentFSValue(both, 100), 1);
    EXPECT_EQ(TestCurrentFSValue(edge, 100), 0);

    EXPECT_EQ(FsLimit(kFsPercent, 50), 100);
    EXPECT_EQ(FsLimit(kFsFreeSpace, 50), 5000);
    EXPECT_EQ(FsLimit(kFsFreeSpace, 0), 0);
    EXPECT_EQ(FsLimit(kFsFreeSpace, kBigS), 2147483647); // what the field can hold
}

TEST(FilesystemRules, OkRefusesWhatCannotBeStoredBeforeAnythingIsWritten)
{
    struct Case {
        int radio;
        uint64_t size;
        FsEntries typed;
        std::string interval;
        const char *message;
    };
    const Case cases[] = {
        {kFsPercent, 50, entries("90", "80", "85", "101"), "300", "FILEERR_FATALB_ID"},
        // 2^32 + 100 would read as 100 if it wrapped.
        {kFsPercent, 50, entries("4294967396", "80", "85", "75"), "300", "FILEERR_FATALB_ID"},
        {kFsFreeSpace, kBigS, entries("4294967396", "80", "85", "75"), "300", "FILEERR_FATALB_ID"},
        {kFsFreeSpace, 50, entries("5001", "1000", "750", "1250"), "300", "FILEERR_FATALB_ID"},
        {kFsFreeSpace, 50, entries("500", "-1", "750", "1250"), "300", "FILEERR_FATALB_ID"},
        {kFsPercent, 50, entries("90", "", "85", "75"), "300", "INPUT_NULL_ID"},
        {kFsFreeSpace, 50, entries("90", "80", "8-5", "75"), "300", "INPUT_NULL_ID"},
        {kFsPercent, 50, entries("90", "80", "85", "75"), "", "INPUT_NULL_ID"},
        {kFsPercent, 50, entries("90", "80", "85", "75"), "-", "INPUT_NULL_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed[0] + " " + c.typed[1] + " " + c.typed[2] + " " + c.typed[3] + " interval " + c.interval);
        TempTree tree; // no file system listed: a service call would fail the case
        Panel p({stored(c.radio + 2)}, {c.size});
        std::vector<std::string> shown;
        EXPECT_FALSE(FsOkPass(p.st, {c.interval, 0, c.radio, c.typed},
                              [&](const settings::Message &m) { shown.push_back(m.textId); }));
        EXPECT_EQ(shown, std::vector<std::string> {c.message});
        EXPECT_EQ(describe(p.at(0)), describe(stored(c.radio + 2))); // nothing kept
        EXPECT_FALSE(std::filesystem::exists(tree.path("data/SOVFs.conf")));
    }
    // Not monitored: the entries are not read at all.
    TempTree tree;
    Panel p({stored(2)}, {50});
    std::vector<std::string> shown;
    EXPECT_TRUE(FsOkPass(p.st, {"300", 0, kFsNotMonitored, entries("", "", "", "")},
                         [&](const settings::Message &m) { shown.push_back(m.textId); }));
    EXPECT_TRUE(shown.empty());
}

TEST(FilesystemRules, KeepingTheEntries)
{
    const uint64_t s = 50;
    {
        // An emptied entry stands for the stored value.
        SOV_FS_THRESHOLD r = stored(3);
        KeepFSValue(r, s, kFsPercent, entries("", "70", "", "60"));
        EXPECT_EQ(describe(r), "3 | 90 85 70 60 | 500 750 1500 2000");
    }
    {
        SOV_FS_THRESHOLD r = stored(3);
        KeepFSValue(r, s, kFsNotMonitored, entries("1", "2", "3", "4"));
        EXPECT_EQ(describe(r), "2 | 90 85 80 75 | 500 750 1000 1250");
    }
    {
        // No button selected: the record is left alone (it would otherwise
        // become mode 5).
        SOV_FS_THRESHOLD r = stored(1);
        KeepFSValue(r, s, kFsNoRadio, entries("1", "2", "3", "4"));
        EXPECT_EQ(describe(r), "1 | 90 85 80 75 | 500 750 1000 1250");
    }
    SOV_FS_THRESHOLD first = stored(3);
    SOV_FS_THRESHOLD second = stored(1);
    first.next = &second;
    EXPECT_FALSE(FsModesValid(&first));
    second.mode = 4;
    EXPECT_TRUE(FsModesValid(&first));
    second.mode = 5;
    EXPECT_FALSE(FsModesValid(&first));
}

TEST(FilesystemRules, RadioChanges)
{
    // Percent -> free space: the entries show the spaces of the percents just typed.
    {
        Panel p({stored(3)}, {50});
        auto v = Func1(p.st, 0, kFsFreeSpace, entries("95", "70", "90", "60"));
        ASSERT_TRUE(v && v->entries);
        EXPECT_EQ(v->radio, kFsFreeSpace);
        EXPECT_TRUE(v->enabled);
        EXPECT_EQ(*v->entries, entries("250", "1500", "500", "2000"));
        EXPECT_EQ(p.st.last_radio, 4);
    }
    // Percent -> not monitored -> free space: the typed percents are gone.
    {
        Panel p({stored(3)}, {50});
        auto off = Func1(p.st, 0, kFsNotMonitored, entries("95", "70", "90", "60"));
        ASSERT_TRUE(off);
        EXPECT_FALSE(off->enabled);
        EXPECT_FALSE(off->entries); // the text stays as it is
        auto v = Func1(p.st, 0, kFsFreeSpace, entries("95", "70", "90", "60"));
        ASSERT_TRUE(v && v->entries);
        EXPECT_EQ(*v->entries, entries("500", "1000", "750", "1250"));
        EXPECT_EQ(describe(p.at(0)), "4 | 90 85 80 75 | 500 750 1000 1250");
    }
    // Free space -> percent on a file system below 100 MiB: no division.
    {
        Panel p({stored(4)}, {0});
        auto v = Func1(p.st, 0, kFsPercent, entries("0", "0", "0", "0"));
        ASSERT_TRUE(v && v->entries);
        EXPECT_EQ(*v->entries, entries("90", "80", "85", "75"));
    }
}

TEST(FilesystemRules, ListMoves)
{
    Panel p({stored(3, "/a"), stored(4, "/b"), stored(2, "/c")}, {50, 50, 50});
    // Out-of-range and emptied entries leave the stored values.
    auto v = Func2(p.st, 1, kFsPercent, entries("101", "-1", "", "70"));
    ASSERT_TRUE(v && v->entries);
    EXPECT_EQ(describe(p.at(0)), "3 | 90 85 80 70 | 500 750 1000 1500");
    EXPECT_EQ(v->radio, kFsFreeSpace);
    EXPECT_EQ(*v->entries, entries("500", "1000", "750", "1250"));
    EXPECT_EQ(p.st.keep, 1u);
    EXPECT_EQ(p.st.last_radio, 4);

    v = Func2(p.st, 2, kFsFreeSpace, entries("400", "1000", "750", "1250"));
    ASSERT_TRUE(v);
    EXPECT_EQ(describe(p.at(1)), "4 | 92 85 80 75 | 400 750 1000 1250");
    EXPECT_EQ(v->radio, kFsNotMonitored);
    EXPECT_FALSE(v->enabled);
    EXPECT_FALSE(v->entries);

    v = Func2(p.st, 0, kFsNotMonitored, entries("400", "1000", "750", "1250"));
    ASSERT_TRUE(v && v->entries);
    EXPECT_EQ(describe(p.at(2)), "2 | 90 85 80 75 | 500 750 1000 1250");
    EXPECT_EQ(*v->entries, entries("90", "80", "85", "70"));
}

TEST(FilesystemRules, NothingHappensInTheNoneState)
{
    // No records and no sizes, as after a failed read: every key is harmless.
    FsPanelState none;
    none.none = true;
    EXPECT_FALSE(Func1(none, 0, kFsFreeSpace, entries("1", "2", "3", "4")));
    EXPECT_FALSE(Func2(none, 0, kFsPercent, entries("1", "2", "3", "4")));
    std::vector<std::string> shown;
    EXPECT_FALSE(FsOkPass(none, {"300", 0, kFsPercent, entries("1", "2", "3", "4")},
                          [&](const settings::Message &m) { shown.push_back(m.textId); }));
    EXPECT_EQ(shown, std::vector<std::string> {"STORERR_NONESEL_ID"});

    // Records read but marked "none" (a mode the panel does not know).
    Panel p({stored(1), stored(3)}, {0, 0});
    p.st.none = true;
    EXPECT_FALSE(Func1(p.st, 0, kFsFreeSpace, entries("1", "2", "3", "4")));
    EXPECT_FALSE(Func2(p.st, 1, kFsFreeSpace, entries("1", "2", "3", "4")));
    EXPECT_EQ(describe(p.at(0)), "1 | 90 85 80 75 | 500 750 1000 1250");
}

TEST(FilesystemRules, ChangedTest)
{
    {
        Panel p({stored(3), stored(2)}, {50, 50});
        EXPECT_EQ(Test_Changed(p.st), 0);
        p.st.FScycle = 60; // the interval alone
        EXPECT_EQ(Test_Changed(p.st), 1);
    }
    {
        // Back to not monitored after thresholds were typed: changed, and the
        // stored thresholds return.
        Panel p({stored(3), stored(2)}, {50, 50});
        SOV_FS_THRESHOLD &second = p.at(1);
        second.fatalReportPercent = 99;
        second.warningResetSpace = 1;
        EXPECT_EQ(Test_Changed(p.st), 1);
        EXPECT_EQ(describe(second), "2 | 90 85 80 75 | 500 750 1000 1250");
        // A monitored record keeps what was typed.
        p.at(0).fatalReportPercent = 95;
        EXPECT_EQ(Test_Changed(p.st), 1);
        EXPECT_EQ(p.at(0).fatalReportPercent, 95);
    }
    {
        // Only a mode changed, from not monitored to percent.
        SOV_FS_THRESHOLD r = stored(2);
        Panel p({r}, {50});
        p.at(0).mode = 3;
        EXPECT_EQ(Test_Changed(p.st), 1);
    }
    {
        // The reference list is shorter (or longer): changed, read no further.
        Panel shorter({stored(3), stored(3)}, {50, 50}, 1);
        EXPECT_EQ(Test_Changed(shorter.st), 1);
        Panel longer({stored(3), stored(3)}, {50, 50});
        FreeMemofStruct(&longer.st.FSdata->next);
        EXPECT_EQ(Test_Changed(longer.st), 1);
    }
}

TEST(FilesystemRules, OkStoresThroughTheService)
{
    TempTree tree;
    tree.write("standin/filesystems", "/\n");
    tree.write("data/SOVFs.conf", "interval 300\nfs 500 750 90 85 3 1000 1250 80 75 /\n");
    SOV_FS_THRESHOLD r = stored(3);
    std::vector<std::string> shown;
    auto notify = [&](const settings::Message &m) { shown.push_back(m.textId); };

    // Nothing changed: closes, writes nothing.
    {
        Panel p({r}, {50});
        EXPECT_TRUE(FsOkPass(p.st, {"300", 0, kFsPercent, entries("90", "80", "85", "75")}, notify));
        EXPECT_TRUE(shown.empty());
        EXPECT_EQ(tree.read("data/SOVFs.conf"), "interval 300\nfs 500 750 90 85 3 1000 1250 80 75 /\n");
    }
    Panel p({r}, {50});
    // The service's judgement, one message per bit.
    EXPECT_FALSE(FsOkPass(p.st, {"0", 0, kFsPercent, entries("90", "80", "85", "80")}, notify));
    EXPECT_EQ(shown, (std::vector<std::string> {"FILEERR_INTERVAL_ID", "FILEERR_ORDER_ID"}));
    shown.clear();
    // A write that fails keeps what was typed for the next try.
    tree.write("standin/faults", "ResetFilesysService\n");
    EXPECT_FALSE(FsOkPass(p.st, {"60", 0, kFsPercent, entries("95", "80", "85", "75")}, notify));
    EXPECT_EQ(shown, std::vector<std::string> {"STORERR_WRITE_ID"});
    EXPECT_EQ(describe(p.at(0)), "3 | 95 85 80 75 | 250 750 1000 1250");
    shown.clear();
    tree.write("standin/faults", "TestInputFilesysParameter\n");
    EXPECT_FALSE(FsOkPass(p.st, {"60", 0, kFsPercent, entries("95", "80", "85", "75")}, notify));
    EXPECT_EQ(shown, std::vector<std::string> {"FUNC_CALL_ERR"});
    shown.clear();
    tree.write("standin/faults", "");
    EXPECT_TRUE(FsOkPass(p.st, {"60", 0, kFsPercent, entries("95", "80", "85", "75")}, notify));
    EXPECT_TRUE(shown.empty());
    const std::string file = tree.read("data/SOVFs.conf");
    EXPECT_NE(file.find("interval 60\nfs 250 750 95 85 3 1000 1250 80 75 /\n"), std::string::npos) << file;
}

} // namespace
