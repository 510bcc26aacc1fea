#include "monsetup/panels.h"
#include "monsetup/tabs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

int g_tabView = 0;
std::vector<int32_t> g_asked;
int fakeTabView(int32_t mask)
{
    g_asked.push_back(mask);
    return (g_tabView & mask) != 0 ? 1 : 0;
}

// One tab as the table must hold it: exactly one of the two function pointers is set, and the
// other must be null in the table too.
struct Expected {
    const char *id;
    void (*panel)();
    void (*versionPanel)(int32_t);
};

const Expected kGeneral {"MAIN_TABNAME_GENERAL_ID", GeneralPanel, nullptr};
const Expected kCpu {"MAIN_TABNAME_CPU_ID", CpuPanel, nullptr};
const Expected kSyslog {"MAIN_TABNAME_SYSLOG_ID", SyslogPanel, nullptr};
const Expected kStorage {"MAIN_TABNAME_STORAGE_ID", nullptr, StoragePanel};
const Expected kFile {"MAIN_TABNAME_FILESYS_ID", FilePanel, nullptr};
const Expected kLan {"MAIN_TABNAME_LAN_ID", LanPanel, nullptr};
const Expected kMylex {"MAIN_TABNAME_MYLEX_ID", MylexPanel, nullptr};
const Expected kOflmu {"MAIN_TABNAME_OFLMU_ID", OFLMUPanel_IPMI, nullptr};
const Expected kTemp {"MAIN_TABNAME_TEMP_ID", nullptr, TemperaturePanel_IPMI};
const Expected kVol {"MAIN_TABNAME_VOL_ID", nullptr, VoltagePanel};
const Expected kWdt {"MAIN_TABNAME_WDT_ID", WDTPanel, nullptr};
const Expected kShutdown {"MAIN_TABNAME_SHUTDOWN_ID", ShutdownPanel, nullptr};

TEST(TabTable, EveryVersionAndFlagCombination)
{
    struct Case {
        int32_t version;
        int tabView;
        MenuArgs args;
        std::vector<Expected> tail; // positions 7 on
    };
    // Bit 128 brings the voltage tab and bit 64 the temperature tab; version 1 has both whatever
    // the bits. The count is seven fixed tabs plus the tail, so 64 gives 7 + 3 = 10. The last row
    // sets every bit below 512 except those two and still gets 9.
    const std::vector<Case> cases = {
        {1, 0, {1, 1, 1, 12}, {kOflmu, kTemp, kVol, kWdt, kShutdown}},
        {1, 192, {1, 1, 1, 12}, {kOflmu, kTemp, kVol, kWdt, kShutdown}},
        {2, 192, {1, 1, 0, 11}, {kTemp, kVol, kWdt, kShutdown}},
        {2, 0xff, {1, 1, 0, 11}, {kTemp, kVol, kWdt, kShutdown}},
        {2, 64, {0, 1, 0, 10}, {kTemp, kWdt, kShutdown}},
        {2, 128, {1, 0, 0, 10}, {kVol, kWdt, kShutdown}},
        {2, 0, {0, 0, 0, 9}, {kWdt, kShutdown}},
        {2, 63 | 256, {0, 0, 0, 9}, {kWdt, kShutdown}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("version " + std::to_string(c.version) + " CplTabView " + std::to_string(c.tabView));
        g_tabView = c.tabView;
        g_asked.clear();
        MenuArgs a = DeriveMenuArgs(c.version, fakeTabView);
        EXPECT_EQ(a.voltage, c.args.voltage);
        EXPECT_EQ(a.temperature, c.args.temperature);
        EXPECT_EQ(a.allPanels, c.args.allPanels);
        EXPECT_EQ(a.count, c.args.count);
        // Version 1 must not ask at all; the other rows must ask for 128 first, then 64, once
        // each.
        const std::vector<int32_t> asked = c.version == 1 ? std::vector<int32_t>() : std::vector<int32_t>({128, 64});
        EXPECT_EQ(g_asked, asked);

        std::vector<Expected> expected = {kGeneral, kCpu, kSyslog, kStorage, kFile, kLan, kMylex};
        expected.insert(expected.end(), c.tail.begin(), c.tail.end());
        std::vector<TabEntry> tabs = BuildTabTable(a.voltage, a.temperature, a.allPanels);
        // Ends the test on a mismatch, as the loop below indexes both vectors with one counter.
        ASSERT_EQ(tabs.size(), expected.size());
        ASSERT_EQ(static_cast<int32_t>(tabs.size()), a.count);
        for (size_t i = 0; i < tabs.size(); ++i) {
            EXPECT_STREQ(tabs[i].textId, expected[i].id) << "position " << i;
            EXPECT_EQ(tabs[i].panel, expected[i].panel) << "position " << i;
            EXPECT_EQ(tabs[i].versionPanel, expected[i].versionPanel) << "position " << i;
        }
    }
}

} // namespace
