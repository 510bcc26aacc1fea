// How the two sensor panels load, judge the service's results and fail,
// against a fake of the agent's IPMI operations. The panels take their table
// allocation and their message box from a host the test supplies, so the
// failure paths run without a screen.
#include "agentlib/ipmi.h"
#include "kit/readstrfile.h"
#include "monsetup/panels.h"
#include "monsetup/temp_ipmi.h"
#include "monsetup/voltage_ipmi.h"
#include "settings/temperature.h"
#include "settings/voltage.h"
#include "tests/unit/ipmi_records.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// What the fake service answers and what it was asked.
struct FakeService {
    int locationResult = 1;
    DWORD reportedCount = 0;
    int thresholdResult = 1;
    std::vector<std::string> calls;
    DWORD thresholdCount = 0;
    // What the threshold calls fill in (when given) and what the writes got.
    std::vector<SOVAIPMITEMPTHRESHDATA> temp;
    std::vector<SOVAIPMIVOLTTHRESHDATA> volt;
    int writeResult = 1;
    std::vector<DWORD> writtenChangeFlags;
    std::vector<DWORD> writtenMonitorFlags;
};
FakeService g_fake;

void fakeAnswers(int locationResult, DWORD reportedCount, int thresholdResult)
{
    g_fake = FakeService {};
    g_fake.locationResult = locationResult;
    g_fake.reportedCount = reportedCount;
    g_fake.thresholdResult = thresholdResult;
}

struct Message {
    std::string title, button, text;
};
std::vector<Message> g_messages;

int g_callocsBeforeFailure = -1; // -1: never fail

// Names the reported sensors "<prefix> <index>", as far as the table's room goes.
template <class NameRec>
int fakeLocation(const char *operation, DWORD *count, NameRec *names, DWORD room, const char *prefix)
{
    for (DWORD i = 0; i < g_fake.reportedCount && i < room; ++i)
        std::snprintf(names[i].SensorName, sizeof names[i].SensorName, "%s %u", prefix, static_cast<unsigned>(i));
    g_fake.calls.push_back(operation);
    *count = g_fake.reportedCount;
    return g_fake.locationResult;
}
template <class Rec> int fakeThresholds(const char *operation, const std::vector<Rec> &from, Rec *to, DWORD count)
{
    for (DWORD i = 0; i < count && i < from.size(); ++i)
        to[i] = from[i];
    g_fake.calls.push_back(operation);
    g_fake.thresholdCount = count;
    return g_fake.thresholdResult;
}
template <class Rec> int fakeWrite(const char *operation, const Rec *records, DWORD count)
{
    g_fake.calls.push_back(operation);
    g_fake.writtenChangeFlags.clear();
    g_fake.writtenMonitorFlags.clear();
    for (DWORD i = 0; i < count; ++i) {
        g_fake.writtenChangeFlags.push_back(records[i].ChangeFlag);
        g_fake.writtenMonitorFlags.push_back(records[i].MonitorFlag);
    }
    return g_fake.writeResult;
}

void *countedCalloc(size_t count, size_t size)
{
    if (g_callocsBeforeFailure == 0)
        return nullptr;
    if (g_callocsBeforeFailure > 0)
        --g_callocsBeforeFailure;
    return std::calloc(count, size);
}

void recordMessage(const char *title, const char *button, const char *text)
{
    g_messages.push_back({title, button, text});
}

const ipmi::Host kTestHost {.allocate = countedCalloc, .show = recordMessage};

} // namespace

extern "C" {

int GetIpmiTempLocation(DWORD *count, TEMPSENSORTABLE *names)
{
    return fakeLocation("GetIpmiTempLocation", count, names, SOV_IPMI_TEMP_RECORDS, "Temp");
}
int TempGetIpmiThreshold(TEMPSENSORTABLE *, SOVAIPMITEMPTHRESHDATA *data, DWORD count)
{
    return fakeThresholds("TempGetIpmiThreshold", g_fake.temp, data, count);
}
int TempSetIpmiThreshold(SOVAIPMITEMPTHRESHDATA *data, DWORD count)
{
    return fakeWrite("TempSetIpmiThreshold", data, count);
}
int GetIpmiVoltLocation(DWORD *count, VOLTSENSORTABLE *names)
{
    return fakeLocation("GetIpmiVoltLocation", count, names, SOV_IPMI_VOLT_NAME_RECORDS, "Volt");
}
int VoltGetIpmiThreshold(VOLTSENSORTABLE *, SOVAIPMIVOLTTHRESHDATA *data, DWORD count)
{
    return fakeThresholds("VoltGetIpmiThreshold", g_fake.volt, data, count);
}
int VoltpSetIpmiThreshold(SOVAIPMIVOLTTHRESHDATA *data, DWORD count)
{
    return fakeWrite("VoltpSetIpmiThreshold", data, count);
}
}

namespace {

class IpmiLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        fakeAnswers(1, 0, 1);
        g_messages.clear();
        g_callocsBeforeFailure = -1;
        std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + "/E_ctlpanel.rc");
        std::ostringstream ss;
        ss << f.rdbuf();
        catalogue = ss.str();
        SOV_RcFileBuf = catalogue.data();
    }
    void TearDown() override { SOV_RcFileBuf = nullptr; }

    std::string text(const char *id) const
    {
        char dest[kReadStringSize];
        return CPGetText(id, dest, const_cast<char *>(catalogue.c_str()));
    }

    TempTree tree;
    std::string catalogue;
};

// The load through the module's published tables.
int loadTemp(DWORD &count)
{
    std::vector<TEMPSENSORTABLE> names(SOV_IPMI_TEMP_RECORDS);
    std::vector<SOVAIPMITEMPTHRESHDATA> data(SOV_IPMI_TEMP_RECORDS);
    sTempSensorTableEx = names.data();
    TempThreshData = data.data();
    int r = GetTempValue(&count);
    sTempSensorTableEx = nullptr;
    TempThreshData = nullptr;
    return r;
}

int loadVolt(DWORD &count)
{
    std::vector<VOLTSENSORTABLE> names(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> data(SOV_IPMI_VOLT_RECORDS);
    voltage::sVOLSensorTableEx = names.data();
    voltage::VOLThreshData = data.data();
    int r = voltage::GetVOLValue(&count);
    voltage::sVOLSensorTableEx = nullptr;
    voltage::VOLThreshData = nullptr;
    return r;
}

TEST_F(IpmiLoad, EachPanelJudgesTheServiceResultsItsOwnWay)
{
    struct Case {
        const char *what;
        int (*load)(DWORD &);
        int locationResult, thresholdResult;
        int loaded;
        const char *logged; // nullptr: nothing logged
    };
    const Case cases[] = {
        {"temperature: threshold 1", loadTemp, 1, 1, 1, nullptr},
        {"temperature: threshold -1 fails", loadTemp, 1, -1, 0, "Get IPMI Temperature threshold failed."},
        {"temperature: threshold 0 fails", loadTemp, 1, 0, 0, "Get IPMI Temperature threshold failed."},
        {"temperature: location -1 succeeds", loadTemp, -1, 1, 1, nullptr},
        {"temperature: location 0 fails", loadTemp, 0, 1, 0, "Get IPMI Temperature name failed."},
        {"voltage: threshold -1 succeeds", loadVolt, 1, -1, 1, nullptr},
        {"voltage: threshold 0 fails", loadVolt, 1, 0, 0, "VoltGetIpmiThreshold failed."},
        {"voltage: location 0 fails", loadVolt, 0, 1, 0, "GetIpmiVoltLocation failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakeAnswers(c.locationResult, 3, c.thresholdResult);
        size_t before = tree.log().size();
        DWORD count = 0;
        EXPECT_EQ(c.load(count), c.loaded);
        EXPECT_EQ(count, 3u);
        std::string logged = tree.log().substr(before);
        if (c.logged == nullptr) {
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
            EXPECT_NE(logged.find("level=0x2 "), std::string::npos) << logged;
        }
        // The threshold call follows only a successful location call.
        EXPECT_EQ(g_fake.calls.size(), c.locationResult == 0 ? 1u : 2u);
    }
}

TEST_F(IpmiLoad, MoreSensorsThanTheBookkeepingCoversAreCut)
{
    struct Case {
        int (*load)(DWORD &);
        DWORD reported, handled;
    };
    for (const Case &c : {Case {loadTemp, 65, 64}, Case {loadTemp, 164, 64}, Case {loadTemp, 64, 64},
                          Case {loadVolt, 129, 128}, Case {loadVolt, 144, 128}, Case {loadVolt, 128, 128}}) {
        SCOPED_TRACE(c.reported);
        fakeAnswers(1, c.reported, 1);
        DWORD count = 0;
        EXPECT_EQ(c.load(count), 1);
        EXPECT_EQ(count, c.handled);
        EXPECT_EQ(g_fake.thresholdCount, c.handled);
    }
    EXPECT_NE(tree.log().find("65 temperature sensors reported; the first 64 are handled."), std::string::npos);
    EXPECT_NE(tree.log().find("129 voltage sensors reported; the first 128 are handled."), std::string::npos);
}

TEST_F(IpmiLoad, AFailedAllocationIsReportedAndNothingIsCalled)
{
    struct Case {
        const char *what;
        void (*panel)(int32_t, const ipmi::Host &);
        int failingAllocation; // 0-based
        Message shown;
        const char *logged; // nullptr: nothing logged
    };
    const Case cases[] = {
        {"temperature thresholds", TemperaturePanelOn, 0, {"Error", "ok", "malloc error!"}, nullptr},
        {"temperature names", TemperaturePanelOn, 1, {"Error", "ok", "malloc error!"}, nullptr},
        {"temperature load-time copy", TemperaturePanelOn, 2, {"Error", "ok", "malloc error!"}, nullptr},
        {"voltage names",
         voltage::VoltagePanelOn,
         0,
         {"ERROR", " ok ", "malloc error"},
         "malloc VOLTSENSORTABLE failed."},
        {"voltage thresholds",
         voltage::VoltagePanelOn,
         1,
         {"ERROR", " ok ", "malloc error"},
         "malloc SOVAIPMIVOLTTHRESHDATA failed."},
        {"voltage load-time copy",
         voltage::VoltagePanelOn,
         2,
         {"ERROR", " ok ", "malloc error"},
         "malloc _compare failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        fakeAnswers(1, 0, 1);
        g_messages.clear();
        size_t before = tree.log().size();
        g_callocsBeforeFailure = c.failingAllocation;
        c.panel(2, kTestHost);
        g_callocsBeforeFailure = -1;
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].title, c.shown.title);
        EXPECT_EQ(g_messages[0].button, c.shown.button);
        EXPECT_EQ(g_messages[0].text, c.shown.text);
        EXPECT_TRUE(g_fake.calls.empty());
        std::string logged = tree.log().substr(before);
        if (c.logged == nullptr) {
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
            EXPECT_NE(logged.find("level=0x1 voltage_ipmi:"), std::string::npos) << logged;
        }
    }
}

TEST_F(IpmiLoad, AFailedLoadShowsTheMessageAndLeavesNoTablePublished)
{
    struct Case {
        void (*panel)(int32_t, const ipmi::Host &);
        const char *tabName;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {TemperaturePanelOn, "MAIN_TABNAME_TEMP_ID", {"GetIpmiTempLocation", "TempGetIpmiThreshold"}},
        {voltage::VoltagePanelOn, "MAIN_TABNAME_VOL_ID", {"GetIpmiVoltLocation", "VoltGetIpmiThreshold"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tabName);
        fakeAnswers(1, 2, 0);
        g_messages.clear();
        c.panel(1, kTestHost);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].title, text(c.tabName));
        EXPECT_EQ(g_messages[0].button, " ok ");
        EXPECT_EQ(g_messages[0].text, text("IPMISENSOR_GET_ID"));
        EXPECT_EQ(g_fake.calls, c.calls);
        EXPECT_EQ(TempThreshData, nullptr);
        EXPECT_EQ(sTempSensorTableEx, nullptr);
        EXPECT_EQ(voltage::VOLThreshData, nullptr);
        EXPECT_EQ(voltage::sVOLSensorTableEx, nullptr);
    }
}

} // namespace

// The two sensor areas' models over the fake service: what Load hands over,
// the order of Check's refusals, the keys of Changes, and Store's validation
// before its one write.
namespace {

struct TemperatureArea {
    using Model = settings::temperature::Model;
    using Rec = SOVAIPMITEMPTHRESHDATA;
    using Names = TEMPSENSORTABLE;
    static constexpr size_t kNames = SOV_IPMI_TEMP_RECORDS, kRecords = SOV_IPMI_TEMP_RECORDS;
    static constexpr const char *kTabName = "MAIN_TABNAME_TEMP_ID", *kName = "Temp", *kWrite = "TempSetIpmiThreshold";
    static std::vector<Rec> &served() { return g_fake.temp; }
    // Write results and whether the area takes them: above 0 only.
    static constexpr std::array<std::pair<int, bool>, 3> kResults {{{1, true}, {0, false}, {-1, false}}};
};

struct VoltageArea {
    using Model = settings::voltage::Model;
    using Rec = SOVAIPMIVOLTTHRESHDATA;
    using Names = VOLTSENSORTABLE;
    static constexpr size_t kNames = SOV_IPMI_VOLT_NAME_RECORDS, kRecords = SOV_IPMI_VOLT_RECORDS;
    static constexpr const char *kTabName = "MAIN_TABNAME_VOL_ID", *kName = "Volt", *kWrite = "VoltpSetIpmiThreshold";
    static std::vector<Rec> &served() { return g_fake.volt; }
    // Any nonzero result is taken, negative ones included.
    static constexpr std::array<std::pair<int, bool>, 3> kResults {{{1, true}, {0, false}, {-1, true}}};
};

template <class A> class SensorSettings : public IpmiLoad {
protected:
    using Rec = typename A::Rec;
    using Loaded = settings::sensors::Loaded<Rec>;

    static Rec sensor(LONG uf, LONG uw, LONG lw, LONG lf, DWORD monitor = 1, BYTE settable = 1)
    {
        return SensorRecord<Rec>(uf, uw, lw, lf, monitor, settable);
    }

    // Serves three sensors (the second not monitored) and loads them.
    Loaded loadThree()
    {
        fakeAnswers(1, 3, 1);
        A::served() = {sensor(95, 85, 10, 5), sensor(90, 80, 20, 10, 0), sensor(100, NP, 0, -10)};
        std::vector<typename A::Names> names(A::kNames);
        std::vector<Rec> records(A::kRecords);
        auto result = A::Model::Load(names.data(), records.data());
        EXPECT_TRUE(std::holds_alternative<Loaded>(result));
        return std::get<Loaded>(result);
    }

    static constexpr LONG NP = settings::sensors::kNotPresent;
};
using Areas = ::testing::Types<TemperatureArea, VoltageArea>;
TYPED_TEST_SUITE(SensorSettings, Areas);

TYPED_TEST(SensorSettings, LoadHandsOverNamesRecordsAndTheLoadTimeCopy)
{
    auto loaded = this->loadThree();
    const std::string n = TypeParam::kName;
    EXPECT_EQ(loaded.names, (std::vector<std::string> {n + " 0", n + " 1", n + " 2"}));
    ASSERT_EQ(loaded.values.records.size(), 3u);
    EXPECT_EQ(loaded.values.records[1].MonitorFlag, 0u);
    EXPECT_EQ(loaded.loadTime(2), (settings::sensors::Thresholds {100, this->NP, 0, -10}));

    fakeAnswers(1, 3, 0);
    std::vector<typename TypeParam::Names> names(TypeParam::kNames);
    std::vector<typename TypeParam::Rec> records(TypeParam::kRecords);
    auto failed = TypeParam::Model::Load(names.data(), records.data());
    ASSERT_TRUE(std::holds_alternative<settings::Message>(failed));
    EXPECT_EQ(std::get<settings::Message>(failed), settings::Titled(TypeParam::kTabName, "IPMISENSOR_GET_ID"));
}

TYPED_TEST(SensorSettings, CheckFindsTheFirstRefusalInTheAreasOrder)
{
    using Rec = typename TypeParam::Rec;
    const auto loaded = this->loadThree();
    struct Case {
        const char *what;
        void (*edit)(std::vector<Rec> &);
        const char *refusal; // nullptr: everything passes
    };
    const Case cases[] = {
        {"as loaded", [](std::vector<Rec> &) {}, nullptr},
        {"the mark typed into a present threshold comes before an earlier sensor's order fault",
         [](std::vector<Rec> &r) {
             r[0].UpperWarning = r[0].UpperFatal;
             r[2].LowerWarning = settings::sensors::kNotPresent;
         },
         "EXCESS_LIMITATION_ID"},
        {"the first failing sensor decides: order",
         [](std::vector<Rec> &r) {
             r[0].LowerFatal = r[0].LowerWarning;
             r[2].UpperFatal = 126;
         },
         "COMPARISION_ID"},
        {"the first failing sensor decides: range", [](std::vector<Rec> &r) { r[2].UpperFatal = 126; },
         "EXCESS_LIMITATION_ID"},
        {"range before order in one sensor",
         [](std::vector<Rec> &r) {
             r[0].UpperFatal = 10;
             r[0].LowerFatal = -41;
         },
         "EXCESS_LIMITATION_ID"},
        {"a sensor not monitored is not judged", [](std::vector<Rec> &r) { r[1].UpperFatal = 500; }, nullptr},
        {"a sensor ticked is judged",
         [](std::vector<Rec> &r) {
             r[1].MonitorFlag = 1;
             r[1].UpperFatal = 500;
         },
         "EXCESS_LIMITATION_ID"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto edited = loaded.values;
        c.edit(edited.records);
        auto refusal = TypeParam::Model::Check(loaded, edited);
        if (c.refusal == nullptr) {
            EXPECT_FALSE(refusal);
        } else {
            ASSERT_TRUE(refusal);
            EXPECT_EQ(*refusal, settings::Titled(TypeParam::kTabName, c.refusal));
        }
    }
}

TYPED_TEST(SensorSettings, ChangesNameTheSensorAndTheField)
{
    const auto loaded = this->loadThree();
    auto edited = loaded.values;
    EXPECT_TRUE(TypeParam::Model::Changes(loaded, edited).empty());
    edited.records[0].LowerFatal = 4;
    edited.records[1].MonitorFlag = 1;
    edited.records[2].UpperFatal = 99;
    edited.records[2].LowerWarning = 1;
    const std::string n = TypeParam::kName;
    EXPECT_EQ(TypeParam::Model::Changes(loaded, edited),
              (std::vector<std::string> {n + " 0.lower_fatal", n + " 1.monitor", n + " 2.upper_fatal",
                                         n + " 2.lower_warning"}));
    EXPECT_FALSE(edited == loaded.values);
}

TYPED_TEST(SensorSettings, StoreValidatesThenWritesTheWholeTableOnce)
{
    const auto loaded = this->loadThree();
    std::vector<settings::Message> shown;
    auto note = [&](const settings::Message &m) { shown.push_back(m); };

    // A refusal: nothing is written.
    auto edited = loaded.values;
    edited.records[2].LowerFatal = 0;
    g_fake.calls.clear();
    EXPECT_FALSE(TypeParam::Model::Store(loaded, edited, note));
    EXPECT_TRUE(g_fake.calls.empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], settings::Titled(TypeParam::kTabName, "COMPARISION_ID"));

    // Each result as the area judges it; the changed sensor is flagged.
    for (auto [result, taken] : TypeParam::kResults) {
        SCOPED_TRACE(result);
        shown.clear();
        g_fake.calls.clear();
        g_fake.writeResult = result;
        edited = loaded.values;
        edited.records[2].LowerFatal = -11;
        EXPECT_EQ(TypeParam::Model::Store(loaded, edited, note), taken);
        EXPECT_EQ(g_fake.calls, (std::vector<std::string> {TypeParam::kWrite}));
        EXPECT_EQ(g_fake.writtenChangeFlags, (std::vector<DWORD> {0, 0, 1}));
        EXPECT_EQ(g_fake.writtenMonitorFlags, (std::vector<DWORD> {1, 0, 1}));
        if (taken)
            EXPECT_TRUE(shown.empty());
        else
            EXPECT_EQ(shown,
                      (std::vector<settings::Message> {settings::Titled(TypeParam::kTabName, "IPMISENSOR_SET_ID")}));
    }
    // The change flags stay in the edited table, as the panel's table keeps them.
    EXPECT_EQ(edited.records[2].ChangeFlag, 1u);
}

} // namespace
