// How the two sensor panels load, judge the service's results and fail, over
// the stand-in's simulated sensors in a scratch tree: the call log shows what
// the panels asked, and chosen answers give each case the service's results.
// The panels take their table allocation and their message box from a host
// the test supplies (the program's own memory, which no tree can fail), so
// the failure paths run without a screen.
#include "agentlib/ipmi.h"
#include "kit/readstrfile.h"
#include "monsetup/panels.h"
#include "monsetup/temp_ipmi.h"
#include "monsetup/voltage_ipmi.h"
#include "settings/temperature.h"
#include "settings/voltage.h"
#include "tests/unit/temp_tree.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace {

// Holds the strings the panels pass to their message box; it is separate from settings::Message,
// which the models return.
struct Message {
    std::string title, button, text;
};
std::vector<Message> g_messages;

// The number of allocations that still succeed before one fails: 0 fails the first, 2 fails the
// third.
int g_callocsBeforeFailure = -1; // -1: never fail

// Once the counter reaches 0 it stays there, so later allocations fail too until the test resets
// it. A negative counter is left alone and lets each request through to calloc.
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
    // The texts are copied into strings, so they can be compared after the panel has returned and
    // its buffers are gone.
    g_messages.push_back({title, button, text});
}

const ipmi::Host kTestHost {.allocate = countedCalloc, .show = recordMessage};

// One sensor line of standin/ipmi_sensors: settable, the limits 125/40
// (upper) and 80/-40 (lower); a threshold of kNotPresent is absent.
std::string SensorLine(const char *kind, int number, const std::string &name, std::array<LONG, 4> thresholds,
                       int monitor = 1)
{
    std::string line = std::string(kind) + " " + std::to_string(number) + " 1 " + std::to_string(monitor);
    for (LONG t : thresholds)
        line += " " + (t == settings::sensors::kNotPresent ? std::string("-") : std::to_string(t));
    return line + " 125 40 80 -40 " + name + "\n";
}

// A sensor file of that many temperature and voltage sensors, "Temp <i>" and
// "Volt <i>", numbered from 1.
std::string Sensors(int temperatures, int voltages)
{
    std::string file;
    for (int i = 0; i < temperatures; ++i)
        file += SensorLine("temp", i + 1, "Temp " + std::to_string(i), {95, 85, 10, 5});
    for (int i = 0; i < voltages; ++i)
        file += SensorLine("volt", i + 1, "Volt " + std::to_string(i), {95, 85, 10, 5});
    return file;
}

class IpmiLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        tree.write("standin/ipmi_sensors", Sensors(3, 3));
        tree.watchCalls();
        g_messages.clear();
        g_callocsBeforeFailure = -1;
        std::ifstream f(std::string(SOV_SOURCE_DATA_DIR) + "/E_ctlpanel.rc");
        std::ostringstream ss;
        ss << f.rdbuf();
        catalogue = ss.str();
        SOV_RcFileBuf = catalogue.data();
    }
    void TearDown() override { SOV_RcFileBuf = nullptr; }

    // Looks up the expected text in the same catalogue the panels use, so the tests compare by ID
    // and not by wording. The result becomes a string before the local buffer goes out of scope.
    std::string text(const char *id) const
    {
        char dest[kReadStringSize];
        return CPGetText(id, dest, const_cast<char *>(catalogue.c_str()));
    }

    // What the log gained since, without the call log's lines.
    std::string loggedSince(size_t before) const
    {
        std::istringstream lines(tree.log().substr(before));
        std::string out;
        for (std::string line; std::getline(lines, line);)
            if (line.find(" calls:") == std::string::npos)
                out += line + "\n";
        return out;
    }

    TempTree tree;
    std::string catalogue;
};

// The load through the module's published tables.
int loadTemp(DWORD &count)
{
    std::vector<TEMPSENSORTABLE> names(SOV_IPMI_TEMP_RECORDS);
    std::vector<SOVAIPMITEMPTHRESHDATA> data(SOV_IPMI_TEMP_RECORDS);
    // GetTempValue takes only the count, so its tables reach it through these globals. They are
    // set back to null before the vectors go out of scope, which would otherwise leave them
    // dangling.
    sTempSensorTableEx = names.data();
    TempThreshData = data.data();
    int r = GetTempValue(&count);
    sTempSensorTableEx = nullptr;
    TempThreshData = nullptr;
    return r;
}

int loadVolt(DWORD &count)
{
    // The two tables are sized by different constants, unlike the temperature ones, so neither can
    // stand in for the other.
    std::vector<VOLTSENSORTABLE> names(SOV_IPMI_VOLT_NAME_RECORDS);
    std::vector<SOVAIPMIVOLTTHRESHDATA> data(SOV_IPMI_VOLT_RECORDS);
    voltage::sVOLSensorTableEx = names.data();
    voltage::VOLThreshData = data.data();
    int r = voltage::GetVOLValue(&count);
    voltage::sVOLSensorTableEx = nullptr;
    voltage::VOLThreshData = nullptr;
    return r;
}

// A panel's load and its service's operations.
struct Kind {
    int (*load)(DWORD &);
    const char *location, *threshold;
};
const Kind kTemperature {loadTemp, "GetIpmiTempLocation", "TempGetIpmiThreshold"};
const Kind kVoltage {loadVolt, "GetIpmiVoltLocation", "VoltGetIpmiThreshold"};

// The fault lines that make the two reads answer these results (1: as the
// sensors give it).
std::string Answers(const Kind &kind, int locationResult, int thresholdResult)
{
    std::string faults;
    if (locationResult != 1)
        faults += std::string(kind.location) + "():" + std::to_string(locationResult) + "\n";
    if (thresholdResult != 1)
        faults += std::string(kind.threshold) + "(...):" + std::to_string(thresholdResult) + "\n";
    return faults;
}

TEST_F(IpmiLoad, EachPanelJudgesTheServiceResultsItsOwnWay)
{
    struct Case {
        const char *what;
        const Kind &kind;
        int locationResult, thresholdResult;
        int loaded;
        const char *logged; // nullptr: nothing logged
    };
    const Case cases[] = {
        {"temperature: threshold 1", kTemperature, 1, 1, 1, nullptr},
        {"temperature: threshold -1 fails", kTemperature, 1, -1, 0, "Get IPMI Temperature threshold failed."},
        {"temperature: threshold 0 fails", kTemperature, 1, 0, 0, "Get IPMI Temperature threshold failed."},
        {"temperature: location -1 succeeds", kTemperature, -1, 1, 1, nullptr},
        {"temperature: location 0 fails", kTemperature, 0, 1, 0, "Get IPMI Temperature name failed."},
        {"voltage: threshold -1 succeeds", kVoltage, 1, -1, 1, nullptr},
        {"voltage: threshold 0 fails", kVoltage, 1, 0, 0, "VoltGetIpmiThreshold failed."},
        {"voltage: location 0 fails", kVoltage, 0, 1, 0, "GetIpmiVoltLocation failed."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        tree.watchCalls(Answers(c.kind, c.locationResult, c.thresholdResult));
        tree.takeCalls();
        size_t before = tree.log().size();
        DWORD count = 0;
        EXPECT_EQ(c.kind.load(count), c.loaded);
        EXPECT_EQ(count, 3u);
        std::string logged = loggedSince(before);
        if (c.logged == nullptr) {
            EXPECT_EQ(logged, "");
        } else {
            EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
            EXPECT_NE(logged.find("level=0x2 "), std::string::npos) << logged;
        }
        // The threshold call follows only a successful location call.
        std::vector<std::string> calls {std::string(c.kind.location) + "()"};
        if (c.locationResult != 0)
            calls.push_back(std::string(c.kind.threshold) + "(3)");
        EXPECT_EQ(tree.takeCalls(), calls);
    }
}

TEST_F(IpmiLoad, MoreSensorsThanTheBookkeepingCoversAreCut)
{
    struct Case {
        const Kind &kind;
        int reported, handled;
    };
    for (const Case &c : {Case {kTemperature, 65, 64}, Case {kTemperature, 164, 64}, Case {kTemperature, 64, 64},
                          Case {kVoltage, 129, 128}, Case {kVoltage, 144, 128}, Case {kVoltage, 128, 128}}) {
        SCOPED_TRACE(c.reported);
        const bool temperature = &c.kind == &kTemperature;
        tree.write("standin/ipmi_sensors", Sensors(temperature ? c.reported : 0, temperature ? 0 : c.reported));
        tree.takeCalls();
        DWORD count = 0;
        EXPECT_EQ(c.kind.load(count), 1);
        EXPECT_EQ(count, static_cast<DWORD>(c.handled));
        EXPECT_EQ(tree.takeCalls(),
                  (std::vector<std::string> {std::string(c.kind.location) + "()",
                                             std::string(c.kind.threshold) + "(" + std::to_string(c.handled) + ")"}));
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
        tree.takeCalls();
        g_messages.clear();
        size_t before = tree.log().size();
        g_callocsBeforeFailure = c.failingAllocation;
        c.panel(2, kTestHost);
        g_callocsBeforeFailure = -1;
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].title, c.shown.title);
        EXPECT_EQ(g_messages[0].button, c.shown.button);
        EXPECT_EQ(g_messages[0].text, c.shown.text);
        EXPECT_TRUE(tree.takeCalls().empty());
        std::string logged = loggedSince(before);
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
        {TemperaturePanelOn, "MAIN_TABNAME_TEMP_ID", {"GetIpmiTempLocation()", "TempGetIpmiThreshold(2)"}},
        {voltage::VoltagePanelOn, "MAIN_TABNAME_VOL_ID", {"GetIpmiVoltLocation()", "VoltGetIpmiThreshold(2)"}},
    };
    tree.write("standin/ipmi_sensors", Sensors(2, 2));
    tree.watchCalls("TempGetIpmiThreshold(...):0\nVoltGetIpmiThreshold(...):0\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tabName);
        tree.takeCalls();
        g_messages.clear();
        c.panel(1, kTestHost);
        ASSERT_EQ(g_messages.size(), 1u);
        EXPECT_EQ(g_messages[0].title, text(c.tabName));
        EXPECT_EQ(g_messages[0].button, " ok ");
        EXPECT_EQ(g_messages[0].text, text("IPMISENSOR_GET_ID"));
        EXPECT_EQ(tree.takeCalls(), c.calls);
        EXPECT_EQ(TempThreshData, nullptr);
        EXPECT_EQ(sTempSensorTableEx, nullptr);
        EXPECT_EQ(voltage::VOLThreshData, nullptr);
        EXPECT_EQ(voltage::sVOLSensorTableEx, nullptr);
    }
}

} // namespace

// The two sensor areas' models over the stand-in: what Load hands over,
// the order of Check's refusals, the keys of Changes, and Store's validation
// before its one write.
namespace {

struct TemperatureArea {
    using Model = settings::temperature::Model;
    using Rec = SOVAIPMITEMPTHRESHDATA;
    using Names = TEMPSENSORTABLE;
    static constexpr size_t kNames = SOV_IPMI_TEMP_RECORDS, kRecords = SOV_IPMI_TEMP_RECORDS;
    static constexpr const char *kTabName = "MAIN_TABNAME_TEMP_ID", *kName = "Temp", *kKind = "temp",
                                *kRead = "TempGetIpmiThreshold", *kWrite = "TempSetIpmiThreshold";
    // Write results and whether the area takes them: above 0 only.
    static constexpr std::array<std::pair<int, bool>, 3> kResults {{{1, true}, {0, false}, {-1, false}}};
};

struct VoltageArea {
    using Model = settings::voltage::Model;
    using Rec = SOVAIPMIVOLTTHRESHDATA;
    using Names = VOLTSENSORTABLE;
    static constexpr size_t kNames = SOV_IPMI_VOLT_NAME_RECORDS, kRecords = SOV_IPMI_VOLT_RECORDS;
    static constexpr const char *kTabName = "MAIN_TABNAME_VOL_ID", *kName = "Volt", *kKind = "volt",
                                *kRead = "VoltGetIpmiThreshold", *kWrite = "VoltpSetIpmiThreshold";
    // Any nonzero result is taken, negative ones included.
    static constexpr std::array<std::pair<int, bool>, 3> kResults {{{1, true}, {0, false}, {-1, true}}};
};

template <class A> class SensorSettings : public IpmiLoad {
protected:
    using Rec = typename A::Rec;
    using Loaded = settings::sensors::Loaded<Rec>;

    // Three sensors of the kind (the second not monitored), loaded.
    Loaded loadThree()
    {
        const std::string n = A::kName;
        this->tree.write("standin/ipmi_sensors", SensorLine(A::kKind, 1, n + " 0", {95, 85, 10, 5}) +
                                                     SensorLine(A::kKind, 2, n + " 1", {90, 80, 20, 10}, 0) +
                                                     SensorLine(A::kKind, 3, n + " 2", {100, NP, 0, -10}));
        return load();
    }

    // The sensors as the tree holds them now.
    Loaded load()
    {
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

    this->tree.watchCalls(std::string(TypeParam::kRead) + "(...):0\n");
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
    // The mark is looked for across all sensors first; after that sensors are judged one by one,
    // range before order. In the second row sensor 0 has both upper values at 95, an order fault,
    // yet the mark in sensor 2 decides. In the third, sensor 0's equal lower values win over
    // sensor 2's 126.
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
        // Each row edits a fresh copy, so edits don't add up and the loaded values stay the
        // baseline that Check compares with.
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
    // The four edits are 5 to 4, monitoring 0 to 1, 100 to 99 and 0 to 1. The expected keys run by
    // sensor, and within a sensor the upper fatal value comes before the lower warning.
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
    this->tree.takeCalls();
    EXPECT_FALSE(TypeParam::Model::Store(loaded, edited, note));
    EXPECT_TRUE(this->tree.takeCalls().empty());
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], settings::Titled(TypeParam::kTabName, "COMPARISION_ID"));

    // Each result as the area judges it (1: the stand-in's own, the sensor
    // stored); the whole table in one write, the changed sensor flagged.
    for (auto [result, taken] : TypeParam::kResults) {
        SCOPED_TRACE(result);
        shown.clear();
        this->loadThree(); // the sensors as they were
        this->tree.watchCalls(result == 1 ? "" : std::string(TypeParam::kWrite) + "(...):" + std::to_string(result));
        this->tree.takeCalls();
        edited = loaded.values;
        edited.records[2].LowerFatal = -11;
        EXPECT_EQ(TypeParam::Model::Store(loaded, edited, note), taken);
        EXPECT_EQ(this->tree.takeCalls(),
                  (std::vector<std::string> {std::string(TypeParam::kWrite) +
                                             "(3, 1 1 0 95 85 10 5, 2 0 0 90 80 20 10, 3 1 1 100 16777215 0 -11)"}));
        EXPECT_EQ(this->load().loadTime(2)[3], result == 1 ? -11 : -10);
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
