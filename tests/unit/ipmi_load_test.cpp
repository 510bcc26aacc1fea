// How the two sensor panels load, judge the service's results and fail,
// against a fake of the agent's IPMI operations. The panels take their table
// allocation and their message box from a host the test supplies, so the
// failure paths run without a screen.
#include "ipmi.h"
#include "panels.h"
#include "readstrfile.h"
#include "temp_ipmi.h"
#include "temp_tree.h"
#include "voltage_ipmi.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// What the fake service answers and what it was asked.
struct FakeService {
    int locationResult = 1;
    DWORD reportedCount = 0;
    int thresholdResult = 1;
    std::vector<std::string> calls;
    DWORD thresholdCount = 0;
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

int fakeLocation(const char *operation, DWORD *count)
{
    g_fake.calls.push_back(operation);
    *count = g_fake.reportedCount;
    return g_fake.locationResult;
}
int fakeThresholds(const char *operation, DWORD count)
{
    g_fake.calls.push_back(operation);
    g_fake.thresholdCount = count;
    return g_fake.thresholdResult;
}
int fakeWrite(const char *operation)
{
    g_fake.calls.push_back(operation);
    return 1;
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

int GetIpmiTempLocation(DWORD *count, TEMPSENSORTABLE *) { return fakeLocation("GetIpmiTempLocation", count); }
int TempGetIpmiThreshold(TEMPSENSORTABLE *, SOVAIPMITEMPTHRESHDATA *, DWORD count)
{
    return fakeThresholds("TempGetIpmiThreshold", count);
}
int TempSetIpmiThreshold(SOVAIPMITEMPTHRESHDATA *, DWORD) { return fakeWrite("TempSetIpmiThreshold"); }
int GetIpmiVoltLocation(DWORD *count, VOLTSENSORTABLE *) { return fakeLocation("GetIpmiVoltLocation", count); }
int VoltGetIpmiThreshold(VOLTSENSORTABLE *, SOVAIPMIVOLTTHRESHDATA *, DWORD count)
{
    return fakeThresholds("VoltGetIpmiThreshold", count);
}
int VoltpSetIpmiThreshold(SOVAIPMIVOLTTHRESHDATA *, DWORD) { return fakeWrite("VoltpSetIpmiThreshold"); }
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
