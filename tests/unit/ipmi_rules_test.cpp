// The sensor areas' rules over the records, without a screen: validation,
// change flags, the two refill rules, reading entries (as the screen reads
// them), record preparation.
#include "monsetup/ipmi_common.h"
#include "monsetup/temp_ipmi.h"
#include "monsetup/voltage_ipmi.h"
#include "settings/sensors.h"
#include "settings/temperature.h"
#include "settings/voltage.h"
#include "tests/unit/ipmi_records.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

namespace {

namespace sensors = settings::sensors;
using ipmi::typedEntries;

// A threshold holding this value counts as absent in the rules below. Typed as text it is
// 16777215, the number the refill, take-over and mark tests use.
constexpr LONG NP = sensors::kNotPresent;

TEST(IpmiRules, RangeAndOrderPrimitives)
{
    // The fields stand in the argument order of isnoterror, the maximum before the minimum.
    // Swapping the two in a row turns 0..10 into an empty range.
    struct Case {
        LONG value, max, min;
        int inRange;
    };
    // Both ends belong to the range: 10 and 0 pass for 0..10, while 11 and -1 fail. The last two
    // rows hold the check to signed arithmetic, with a wholly negative range and with the smallest
    // 32-bit value as its own minimum.
    const Case ranges[] = {{5, 10, 0, 1},
                           {10, 10, 0, 1},
                           {0, 10, 0, 1},
                           {11, 10, 0, 0},
                           {-1, 10, 0, 0},
                           {-5, -1, -9, 1},
                           {INT32_MIN, 0, INT32_MIN, 1}};
    for (const Case &c : ranges)
        EXPECT_EQ(isnoterror(c.value, c.max, c.min), c.inRange) << c.value << " in " << c.min << ".." << c.max;
    // The first argument must be strictly greater, so equal values give 0. The pairs with negative
    // numbers need a signed comparison: taken as unsigned, -1 would be the largest value and 0
    // would not lie above it.
    EXPECT_EQ(comparisionok(2, 1), 1);
    EXPECT_EQ(comparisionok(1, 1), 0);
    EXPECT_EQ(comparisionok(-2, -1), 0);
    EXPECT_EQ(comparisionok(0, -1), 1);
}

// Both record types go through the same rules.
template <class Rec> class IpmiRecordRules : public ::testing::Test {
protected:
    // The tests call this through this->, because the fixture's base depends on the type parameter
    // and its members are not found by a bare name.
    static Rec sensor(LONG uf, LONG uw, LONG lw, LONG lf, DWORD monitor = 1, BYTE settable = 1)
    {
        return SensorRecord<Rec>(uf, uw, lw, lf, monitor, settable);
    }
};
using RecordTypes = ::testing::Types<SOVAIPMITEMPTHRESHDATA, SOVAIPMIVOLTTHRESHDATA>;
// Every TYPED_TEST of this suite is built and run once per listed type, with TypeParam as the
// record, so a rule that holds for one type only fails here.
TYPED_TEST_SUITE(IpmiRecordRules, RecordTypes);

// A threshold is compared with the next present one below it, not just with its direct neighbour,
// and an absent one takes part in neither check.
TYPED_TEST(IpmiRecordRules, RangeAndOrderOverThePresentThresholds)
{
    using sensors::Check;
    struct Case {
        const char *what;
        LONG uf, uw, lw, lf;
        Check expected;
    };
    // The limits come from SensorRecord: 40..125 for the upper pair, -40..80 for the lower. In the
    // bounds row the lower warning is -39 because -40 would equal the lower fatal and break the
    // strict order. 130 over 131 breaks both rules and must come back as Range. With the upper
    // warning absent, 70 is held against 75 and fails, against 60 and passes.
    const Case cases[] = {
        {"inside, falling", 95, 85, 10, 5, Check::Passed},
        {"on every bound", 125, 40, -39, -40, Check::Passed},
        {"upper fatal above its max", 126, 85, 10, 5, Check::Range},
        {"upper warning below its min", 95, 39, 10, 5, Check::Range},
        {"lower warning above its max", 95, 85, 81, 5, Check::Range},
        {"lower fatal below its min", 95, 85, 10, -41, Check::Range},
        {"upper warning equal to upper fatal", 95, 95, 10, 5, Check::Order},
        {"lower fatal equal to lower warning", 95, 85, 10, 10, Check::Order},
        {"rising", 95, 85, 5, 10, Check::Order},
        {"range and order faults: range is reported", 130, 131, 10, 5, Check::Range},
        {"absent upper warning: upper fatal meets lower warning", 70, NP, 75, 5, Check::Order},
        {"absent upper warning, the rest falling", 70, NP, 60, 5, Check::Passed},
        {"absent thresholds are not range-checked", NP, NP, 10, 5, Check::Passed},
        {"one present threshold", NP, 85, NP, NP, Check::Passed},
        {"none present", NP, NP, NP, NP, Check::Passed},
    };
    for (const Case &c : cases)
        EXPECT_EQ(sensors::checkSensor(this->sensor(c.uf, c.uw, c.lw, c.lf)), c.expected) << c.what;
}

// validateSensors walks the records in order and sets ChangeFlag as it goes, so after a fault the
// records before it already carry new flags. A caller must not take the flags as complete unless
// no fault came back.
TYPED_TEST(IpmiRecordRules, ValidationStopsAtTheFirstFaultyMonitoredSettableSensor)
{
    // Neither 0 nor 1, so a flag that still reads 7 was not written at all.
    constexpr DWORD kUntouched = 7;
    // The skipped records hold 200, above the maximum of 125. If one of them were checked, the
    // fault would be Range at its index instead of Order at 6.
    std::vector<TypeParam> recs = {
        this->sensor(95, 85, 10, 5),                        // 0 passes, changed
        this->sensor(200, 85, 10, 5, 0),                    // 1 not monitored: skipped
        this->sensor(200, 85, 10, 5, SOV_IPMI_NOT_PRESENT), // 2 cannot be monitored: skipped
        this->sensor(200, 85, 10, 5, 1, 0),                 // 3 read-only: skipped
        this->sensor(200, 85, 10, 5, 1, 2),                 // 4 Settable other than 1: read-only
        this->sensor(95, 85, 10, 5),                        // 5 passes, unchanged
        this->sensor(95, 95, 10, 5),                        // 6 order fault: stops here
        this->sensor(200, 85, 10, 5),                       // 7 range fault, never reached
    };
    for (TypeParam &r : recs)
        r.ChangeFlag = kUntouched;
    // Stands for the values read at loading, by sensor index. Sensor 0 was loaded with 90 and now
    // holds 95, so it counts as changed; sensor 5 equals its loaded values.
    auto loaded = [](DWORD i) {
        return i == 0 ? sensors::Thresholds {90, 85, 10, 5} : sensors::Thresholds {95, 85, 10, 5};
    };

    auto fault = sensors::validateSensors(std::span<TypeParam>(recs), loaded);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->check, sensors::Check::Order);
    EXPECT_EQ(fault->sensor, 6u);
    std::vector<DWORD> flags;
    for (const TypeParam &r : recs)
        flags.push_back(r.ChangeFlag);
    // Record 6 keeps its 7 too: the flag is set only once a record has passed its check.
    EXPECT_EQ(flags,
              (std::vector<DWORD> {1, kUntouched, kUntouched, kUntouched, kUntouched, 0, kUntouched, kUntouched}));

    // Without the faulty ones everything passes and the flags are set.
    recs.resize(6);
    // Back to the loaded value, so the flag must drop from the 1 of the first run to 0. It is
    // worked out anew on each run, not just raised.
    recs[0].UpperFatal = 90;
    EXPECT_FALSE(sensors::validateSensors(std::span<TypeParam>(recs), loaded));
    EXPECT_EQ(recs[0].ChangeFlag, 0u);
    EXPECT_EQ(recs[5].ChangeFlag, 0u);
}

TYPED_TEST(IpmiRecordRules, ARangeFaultInALaterSensorIsFound)
{
    std::vector<TypeParam> recs = {this->sensor(95, 85, 10, 5), this->sensor(95, 85, 10, 5)};
    // One below the minimum of -40. The first record passes, so the index must be 1.
    recs[1].LowerFatal = -41;
    auto fault = sensors::validateSensors(std::span<TypeParam>(recs), [](DWORD) {
        return sensors::Thresholds {95, 85, 10, 5};
    });
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->check, sensors::Check::Range);
    EXPECT_EQ(fault->sensor, 1u);
}

TYPED_TEST(IpmiRecordRules, TheTwoRefillRules)
{
    using sensors::Refill;
    struct Case {
        const char *what;
        ipmi::EntryTexts typed;
        ipmi::EntryTexts fromFirstEmpty; // temperature panel
        ipmi::EntryTexts emptyOnly;      // voltage panel
    };
    // Take the first row: the second entry is empty, so FromFirstEmpty restores it and everything
    // after it, losing the typed 11 and 4, while EmptyOnly restores the 85 alone. When only the
    // last entry is empty the two rules agree.
    const Case cases[] = {
        {"upper warning emptied, lower ones edited",
         {"94", "", "11", "4"},
         {"94", "85", "10", "5"},
         {"94", "85", "11", "4"}},
        {"first and third empty", {"", "84", "", "4"}, {"95", "85", "10", "5"}, {"95", "84", "10", "4"}},
        {"none empty", {"94", "84", "11", "4"}, {"94", "84", "11", "4"}, {"94", "84", "11", "4"}},
        {"last empty", {"94", "84", "11", ""}, {"94", "84", "11", "5"}, {"94", "84", "11", "5"}},
        // No number, or the not-present mark, counts as empty.
        {"second no number", {"94", "96-5", "11", "4"}, {"94", "85", "10", "5"}, {"94", "85", "11", "4"}},
        {"third the mark", {"94", "84", "16777215", "4"}, {"94", "84", "10", "5"}, {"94", "84", "10", "4"}},
    };
    // Each stored value differs by one from the number typed in the rows, so the result shows for
    // every entry whether it was typed or refilled.
    TypeParam stored = this->sensor(95, 85, 10, 5);
    for (const Case &c : cases) {
        // Parsed twice because refillEntries changes its argument in place; the second rule must
        // start from the typed texts, not from the first rule's result.
        sensors::Typed temp = typedEntries(c.typed), volt = typedEntries(c.typed);
        sensors::refillEntries(Refill::FromFirstEmpty, temp, stored);
        sensors::refillEntries(Refill::EmptyOnly, volt, stored);
        EXPECT_EQ(temp, typedEntries(c.fromFirstEmpty)) << c.what;
        EXPECT_EQ(volt, typedEntries(c.emptyOnly)) << c.what;
    }
}

TYPED_TEST(IpmiRecordRules, TakeOverReadsPresentThresholdsOnly)
{
    TypeParam r = this->sensor(95, NP, 10, 5);
    sensors::takeOverEntries(r, typedEntries({"12", "0", "-1", "-17"}));
    // The 0 typed for the absent upper warning is dropped and the threshold stays absent. The
    // other three are taken, negative numbers included.
    EXPECT_EQ(sensors::thresholdsOf(r), (sensors::Thresholds {12, NP, -1, -17}));
    // An entry with no number, or with the mark, leaves its threshold alone:
    // a typed value never makes a present threshold absent.
    sensors::takeOverEntries(r, typedEntries({"12-3", "0", "-", "16777215"}));
    // What remains are the values of the first call, 12, -1 and -17, not those the record was
    // built with.
    EXPECT_EQ(sensors::thresholdsOf(r), (sensors::Thresholds {12, NP, -1, -17}));

    // Both starting flags are tried, so the result depends on the character alone and not on what
    // the flag was.
    for (DWORD flag : {DWORD {0}, DWORD {1}}) {
        TypeParam m = this->sensor(95, 85, 10, 5, flag);
        sensors::storeMonitorFlag(m, '*');
        EXPECT_EQ(m.MonitorFlag, 1u);
        sensors::storeMonitorFlag(m, ' ');
        EXPECT_EQ(m.MonitorFlag, 0u);
    }
    TypeParam unavailable = this->sensor(95, 85, 10, 5, SOV_IPMI_NOT_PRESENT);
    // Asking for monitoring cannot switch it on for a sensor that has none; the flag would
    // otherwise lose the mark that says so.
    sensors::storeMonitorFlag(unavailable, '*');
    EXPECT_EQ(unavailable.MonitorFlag, SOV_IPMI_NOT_PRESENT);
}

// Where the two panels' rules differ: the write's result (the voltage write
// takes any nonzero result, negative ones included) and the entries of the
// sensor shown at opening. (The refill rules are seen on screen.)
TEST(IpmiRules, TheTwoPanelsOwnRules)
{
    struct Case {
        const char *what;
        const ipmi::PanelLook &look;
        bool (*writeSucceeded)(int);
        std::vector<bool> written;        // for -1, 0, 1, 2
        std::vector<bool> startsDisabled; // for MonitorFlag 0, 1, not available
    };
    // The temperature write succeeds on positive results only, so -1 parts the two panels. At
    // opening, a sensor without monitoring starts disabled on the voltage panel but not on the
    // temperature panel. Sharing one rule between them would break one of these rows.
    const Case cases[] = {
        {"temperature",
         kTempLook,
         settings::temperature::kArea.writeSucceeded,
         {false, false, true, true},
         {true, false, false}},
        {"voltage",
         voltage::kVoltLook,
         settings::voltage::kArea.writeSucceeded,
         {true, false, true, true},
         {true, false, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<bool> written, disabled;
        for (int result : {-1, 0, 1, 2})
            written.push_back(c.writeSucceeded(result));
        for (DWORD flag : {DWORD {0}, DWORD {1}, SOV_IPMI_NOT_PRESENT})
            disabled.push_back(c.look.startsDisabled(flag));
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(disabled, c.startsDisabled);
    }
}

TYPED_TEST(IpmiRecordRules, TheMarkTypedIntoAPresentThresholdIsCaught)
{
    TypeParam r = this->sensor(95, NP, 10, 5);
    EXPECT_FALSE(
        sensors::typesNotPresentMark(r, typedEntries({"95", "16777215", "10", "5"}))); // absent: not taken anyway
    EXPECT_TRUE(sensors::typesNotPresentMark(r, typedEntries({"16777215", "0", "10", "5"})));
    // One below the mark is an ordinary number here. That it is far out of range is for
    // checkSensor to report.
    EXPECT_FALSE(sensors::typesNotPresentMark(r, typedEntries({"16777214", "0", "10", "5"})));
}

TEST(IpmiRules, ShownValues)
{
    // Values are shown as plain decimal numbers, with no scaling and no digit grouping.
    EXPECT_EQ(ipmi::shownValue(-40), "-40");
    EXPECT_EQ(ipmi::shownValue(13200), "13200");
}

// The preparation clears exactly the documented bytes of the covered records
// and leaves the service's other bytes and the records beyond alone.
TEST(IpmiRules, RecordPreparationTouchesTheDocumentedBytesOnly)
{
    struct Case {
        const char *what;
        size_t recordSize, records, covered, settableAt;
        std::vector<size_t> keptOffsets;
        // A plain function pointer, so the lambdas below can capture nothing and get the table as
        // their argument.
        void (*prepare)(void *table);
    };
    const Case cases[] = {
        {"temperature",
         sizeof(SOVAIPMITEMPTHRESHDATA),
         SOV_IPMI_TEMP_RECORDS,
         64,
         61,
         {4, 5, 6, 7, 60, 62, 63},
         [](void *t) {
             // The preparation takes no argument and works on this global pointer. It is set back
             // to null afterwards because the table is a local of the loop below and is freed at
             // the end of each round.
             TempThreshData = static_cast<SOVAIPMITEMPTHRESHDATA *>(t);
             InitTempData();
             TempThreshData = nullptr;
         }},
        {"voltage",
         sizeof(SOVAIPMIVOLTTHRESHDATA),
         SOV_IPMI_VOLT_RECORDS,
         128,
         64,
         {4, 5, 6, 7, 60, 61, 62, 63, 65, 70, 79},
         [](void *t) {
             voltage::VOLThreshData = static_cast<SOVAIPMIVOLTTHRESHDATA *>(t);
             voltage::InitVOLData();
             voltage::VOLThreshData = nullptr;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Filled with a value that is not zero, so a cleared byte and an untouched one can be told
        // apart.
        std::vector<unsigned char> table(c.recordSize * c.records, 0xAB);
        c.prepare(table.data());
        for (size_t rec = 0; rec < c.records; ++rec) {
            const unsigned char *b = &table[rec * c.recordSize];
            // The table is longer than the part prepared: for temperature, records 0 to 63 are
            // covered and record 64 must still start with the fill byte.
            if (rec >= c.covered) {
                ASSERT_EQ(b[0], 0xAB) << "record " << rec << " is beyond the preparation";
                continue;
            }
            DWORD monitor;
            // Copied out because the table is raw bytes. This field is not zeroed but set to the
            // not-present mark, which is why offsets 12 to 15 are missing from the list of zeroed
            // ones below.
            std::memcpy(&monitor, b + 12, 4);
            ASSERT_EQ(monitor, SOV_IPMI_NOT_PRESENT) << "record " << rec;
            ASSERT_EQ(b[c.settableAt], 0) << "record " << rec;
            for (size_t off : {0, 1, 2, 3, 8, 11, 16, 24, 40, 44, 59})
                ASSERT_EQ(b[off], 0) << "record " << rec << " offset " << off;
            for (size_t off : c.keptOffsets)
                ASSERT_EQ(b[off], 0xAB) << "record " << rec << " offset " << off;
        }
    }
}

} // namespace
