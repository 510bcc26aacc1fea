// The storage panel's and threshold sub-panel's decisions without a screen,
// over the stand-in service of a scratch tree (its device list, and its fault
// list for the answers no machine gives).
#include "monsetup/storage.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

// The tree's service answers the read with result and count: a device list
// of count devices d0, d1, ... where the tables hold them, else (as no
// machine the stand-in simulates has) a count reported by the fault list; a
// failed read by the fault list too. The service stays within the tables,
// whatever count it reports.
void answerRead(const TempTree &tree, int result, LONG count)
{
    std::string devices;
    for (LONG i = 0; i < std::min<LONG>(count, SOV_STORAGE_MAX_DEVICES); ++i)
        devices += "d" + std::to_string(i) + "\n";
    tree.write("standin/storage_devices", devices);
    std::string faults;
    if (count < 0 || count > SOV_STORAGE_MAX_DEVICES)
        faults += "ReadThresholdFromFile:count=" + std::to_string(count) + "\n";
    if (result == 0)
        faults += "ReadThresholdFromFile\n";
    tree.write("standin/faults", faults);
}

// Short forms that keep the case tables readable. In the text made by describe, M prints as 1 and
// N as 2.
constexpr LONG M = SOV_STORAGE_MONITORED;
constexpr LONG N = SOV_STORAGE_NOT_MONITORED;

SOV_STORAGE_THRESHOLD all(SOV_STORAGE_KIND k) { return {{k, k, k, k}}; }

// Gives fatal, warning and enable per kind, as in "10 5 1 | 20 4 2 | ...". The separator is left
// out only while the text is still empty, which is before the first kind.
std::string describe(const SOV_STORAGE_THRESHOLD &t)
{
    std::string out;
    for (const SOV_STORAGE_KIND &k : t.kind)
        out += (out.empty() ? "" : " | ") + std::to_string(k.fatal) + " " + std::to_string(k.warning) + " " +
               std::to_string(k.enable);
    return out;
}

TEST(StorageDecisions, ACountTheTablesCannotHoldIsTreatedAsAFailedRead)
{
    struct Case {
        int result;
        LONG count;
        bool usable;
        const char *logged; // or null
    };
    const Case cases[] = {
        {1, 0, true, nullptr},
        {1, SOV_STORAGE_MAX_DEVICES, true, nullptr},
        {1, SOV_STORAGE_MAX_DEVICES + 1, false, "Storage device count 1025 out of range."},
        {1, -1, false, "Storage device count -1 out of range."},
        {0, 2, false, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.result) + " " + std::to_string(c.count));
        TempTree tree;
        answerRead(tree, c.result, c.count);
        auto HD = std::make_unique<SOV_STORAGE_NAME[]>(SOV_STORAGE_MAX_DEVICES);
        auto value = std::make_unique<SOV_STORAGE_THRESHOLD[]>(SOV_STORAGE_MAX_DEVICES);
        LONG interval = 0;
        LONG count = 0;
        EXPECT_EQ(settings::storage::StorageReadTables(interval, count, HD.get(), value.get()), c.usable);
        if (c.usable) {
            EXPECT_EQ(count, c.count);
            continue;
        }
        EXPECT_EQ(count, 0);
        EXPECT_STREQ(HD[0], "none");
        if (c.logged != nullptr) {
            EXPECT_NE(tree.log().find(c.logged), std::string::npos) << tree.log();
        }
    }
}

TEST(StorageDecisions, TheRuleCoversEveryKindMonitoredOrNot)
{
    struct Case {
        const char *what;
        SOV_STORAGE_THRESHOLD device;
        int expected;
    };
    SOV_STORAGE_THRESHOLD outOfOrderUnmonitored = all({10, 5, M});
    // Fatal 3 below warning 5 in a kind that is not monitored. The rule still rejects the device.
    outOfOrderUnmonitored.kind[2] = {3, 5, N};
    SOV_STORAGE_THRESHOLD equalInLastKind = all({10, 5, M});
    // The fault sits in the fourth kind alone, so a check that stopped early would miss it.
    equalInLastKind.kind[3] = {5, 5, M};
    // Together the cases fix the rule: fatal must be greater than warning, and warning must be at
    // least 0. The pair 1 and 0 is therefore the smallest that passes.
    const Case cases[] = {
        {"fatal 10, warning 5 everywhere", all({10, 5, M}), 0},
        {"the smallest valid pair", all({1, 0, N}), 0},
        {"fatal equal to warning", all({5, 5, M}), -1},
        {"equal in the last kind only", equalInLastKind, -1},
        {"warning -1", all({10, -1, M}), -1},
        {"an unmonitored kind out of order", outOfOrderUnmonitored, -1},
    };
    for (const Case &c : cases)
        EXPECT_EQ(settings::storage::check_threshold(c.device), c.expected) << c.what;
}

TEST(StorageDecisions, OnlyAMonitoredKindsThresholdsCountAsChanges)
{
    // Each kind has different thresholds, so a value restored from the wrong kind would show.
    const SOV_STORAGE_THRESHOLD stored {{{10, 5, M}, {20, 4, N}, {30, 3, M}, {40, 2, N}}};
    struct Case {
        const char *what;
        SOV_STORAGE_THRESHOLD working;
        int changed;
        const char *after; // the working copy afterwards
    };
    // Thresholds typed into an unmonitored kind are put back: 99/98 returns to the stored 20/4 and
    // counts as no change. Switching a kind off while typing 11/6 counts as a change, but only for
    // the flag, and the thresholds return to 10/5.
    const Case cases[] = {
        {"unchanged", stored, 0, "10 5 1 | 20 4 2 | 30 3 1 | 40 2 2"},
        {"an unmonitored kind's thresholds typed over",
         {{{10, 5, M}, {99, 98, N}, {30, 3, M}, {40, 2, N}}},
         0,
         "10 5 1 | 20 4 2 | 30 3 1 | 40 2 2"},
        {"a monitored kind's warning",
         {{{10, 5, M}, {20, 4, N}, {30, 4, M}, {40, 2, N}}},
         1,
         "10 5 1 | 20 4 2 | 30 4 1 | 40 2 2"},
        {"monitoring switched off, thresholds edited",
         {{{11, 6, N}, {20, 4, N}, {30, 3, M}, {40, 2, N}}},
         1,
         "10 5 2 | 20 4 2 | 30 3 1 | 40 2 2"},
        {"monitoring switched on",
         {{{10, 5, M}, {20, 4, M}, {30, 3, M}, {40, 2, N}}},
         1,
         "10 5 1 | 20 4 1 | 30 3 1 | 40 2 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // threshold_changed rewrites its first argument, so it gets a copy of the constant case.
        SOV_STORAGE_THRESHOLD working = c.working;
        EXPECT_EQ(settings::storage::threshold_changed(working, stored), c.changed);
        EXPECT_EQ(describe(working), c.after);
    }
}

TEST(StorageDecisions, AListMoveRefillsAnEntryThatHoldsNoNumberFromTheStoredTable)
{
    const SOV_STORAGE_KIND stored {10, 5, M};
    struct Case {
        const char *what;
        bool ticked;
        StorageEntries entries;
        const char *kept; // fatal warning enable of the kind left
    };
    // Typed, stored (10/5) and working (20/8) values all differ, so each number left behind tells
    // where it came from. In "fatal a lone minus" the 10 is the stored fatal and the 7 is typed.
    // With the box cleared, the working 20/8 stays and only enable becomes 2.
    const Case cases[] = {
        {"both typed", true, {"30", "7"}, "30 7 1"},
        // The stored warning, not the working copy's 8.
        {"warning emptied", true, {"30", ""}, "30 5 1"},
        {"fatal a lone minus", true, {"-", "7"}, "10 7 1"},
        {"a minus inside a number", true, {"3-0", "7"}, "10 7 1"},
        {"box cleared: typed values dropped", false, {"99", "98"}, "20 8 2"},
        {"box cleared and an entry emptied", false, {"", ""}, "20 8 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOV_STORAGE_KIND working {20, 8, M};
        StorageKeepKind(working, stored, c.ticked, c.entries);
        EXPECT_EQ(std::to_string(working.fatal) + " " + std::to_string(working.warning) + " " +
                      std::to_string(working.enable),
                  c.kept);
    }
}

TEST(StorageDecisions, SubPanelOkStoresOnlyAValidDevice)
{
    struct Case {
        const char *what;
        SOV_STORAGE_THRESHOLD stored;
        int kind;
        bool ticked;
        StorageEntries entries;
        settings::storage::SubPanelResult result;
        // Says whether the edit differed from the stored device, not whether it was stored: an
        // invalid edit reports 1, while an empty entry reports 0.
        int changed;
        const char *storedAfter;
    };
    SOV_STORAGE_THRESHOLD badUnmonitored = all({10, 5, M});
    badUnmonitored.kind[2] = {3, 5, N};
    // A refused edit leaves the stored device as it was. The valid pair 20/5 for the first kind is
    // refused because the third kind holds 3/5, since the rule looks at the whole device. Empty
    // entries matter only while the box is ticked; unticked, the flag alone is stored and 10/5
    // remains.
    const Case cases[] = {
        {"valid edit",
         all({10, 5, M}),
         1,
         true,
         {"12", "6"},
         settings::storage::SubPanelResult::kStored,
         1,
         "10 5 1 | 12 6 1 | 10 5 1 | 10 5 1"},
        {"nothing changed",
         all({10, 5, M}),
         0,
         true,
         {"10", "5"},
         settings::storage::SubPanelResult::kStored,
         0,
         "10 5 1 | 10 5 1 | 10 5 1 | 10 5 1"},
        {"fatal equal to warning",
         all({10, 5, M}),
         0,
         true,
         {"5", "5"},
         settings::storage::SubPanelResult::kInvalid,
         1,
         "10 5 1 | 10 5 1 | 10 5 1 | 10 5 1"},
        {"warning -1",
         all({10, 5, M}),
         3,
         true,
         {"10", "-1"},
         settings::storage::SubPanelResult::kInvalid,
         1,
         "10 5 1 | 10 5 1 | 10 5 1 | 10 5 1"},
        {"an unmonitored kind stored out of order blocks OK",
         badUnmonitored,
         0,
         true,
         {"20", "5"},
         settings::storage::SubPanelResult::kInvalid,
         1,
         "10 5 1 | 10 5 1 | 3 5 2 | 10 5 1"},
        {"empty warning while monitored",
         all({10, 5, M}),
         0,
         true,
         {"12", ""},
         settings::storage::SubPanelResult::kEmptyEntry,
         0,
         "10 5 1 | 10 5 1 | 10 5 1 | 10 5 1"},
        {"empty entries while not monitored",
         all({10, 5, M}),
         1,
         false,
         {"", ""},
         settings::storage::SubPanelResult::kStored,
         1,
         "10 5 1 | 10 5 2 | 10 5 1 | 10 5 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SOV_STORAGE_THRESHOLD stored = c.stored;
        // Both copies start equal, so any change reported comes from the entries and the tick box.
        SOV_STORAGE_THRESHOLD working = stored;
        settings::storage::SubPanelVerdict v = StorageSubPanelOk(working, stored, c.kind, c.ticked, c.entries);
        EXPECT_EQ(v.result, c.result);
        EXPECT_EQ(v.changed, c.changed);
        EXPECT_EQ(describe(stored), c.storedAfter);
    }
}

TEST(StorageDecisions, TheIntervalIsANumberFrom1To3600)
{
    struct Case {
        const char *typed;
        std::optional<int32_t> expected;
    };
    // Both bounds are included. The refused texts cover a number out of range, text that is no
    // number, and 99999999999, which does not fit in 32 bits.
    const Case cases[] = {{"1", 1},
                          {"3600", 3600},
                          {"0", std::nullopt},
                          {"3601", std::nullopt},
                          {"", std::nullopt},
                          {"-", std::nullopt},
                          {"6-0", std::nullopt},
                          {"-5", std::nullopt},
                          {"99999999999", std::nullopt}};
    // The quotes in the failure text make the empty entry visible.
    for (const Case &c : cases)
        EXPECT_EQ(StorageInterval(c.typed), c.expected) << '"' << c.typed << '"';
}

TEST(StorageDecisions, TheSubPanelTitleIsCutAtACharacterBoundary)
{
    const std::string name(29, 'd');
    // A three-byte character straddles byte 111.
    const std::string suffix = std::string(80, '-') + "\xE3\x81\xAE" + "tail";
    // The title holds at most 111 bytes. Here 29 + 80 gives 109, so the character would take bytes
    // 110 to 112 and is dropped whole, which leaves 109.
    const std::string title = StorageSubPanelTitle(name, suffix);
    EXPECT_EQ(title, name + std::string(80, '-'));
    // One that ends at byte 111 is kept whole.
    const std::string suffix2 = std::string(79, '-') + "\xE3\x81\xAE" + "tail";
    // With one dash fewer the character takes bytes 109 to 111 and just fits; only "tail" is lost.
    EXPECT_EQ(StorageSubPanelTitle(name, suffix2), name + std::string(79, '-') + "\xE3\x81\xAE");
    EXPECT_EQ(StorageSubPanelTitle("sda", " - Error Thresholds"), "sda - Error Thresholds");
    // Single-byte characters need no step back, so the cut falls exactly on the limit.
    EXPECT_EQ(StorageSubPanelTitle(std::string(200, 'x'), "").size(), 111u);
}

} // namespace
