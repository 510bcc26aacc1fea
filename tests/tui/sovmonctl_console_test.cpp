// sovmonctl and the console on one tree: a document exported before values
// were changed on the console's panels puts the stored files back byte for
// byte when it is imported.
#include "tests/support/tree_snapshot.h"
#include "tests/tui/cpu_screen.h"
#include "tests/tui/entry_panel_screen.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace sovtest;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");

const console::EntryPanel kLan {
    "MAIN_TABNAME_LAN_ID", 5, "TITTLE_LAN_ID", {"CPU_SAMPLE_ID", "LAN_HW_ID", "LAN_RETRY_ID", "LAN_ABORT_ID"}};
const console::EntryPanel kSyslog {"MAIN_TABNAME_SYSLOG_ID", 2, "TITTLE_SYSLOG_ID", {"SYSLOG_MONITOR_ID"}};

// The settings the panels store.
std::map<std::string, std::string> Stored(const Sandbox &box)
{
    return sovtest::snapshot(box.tree(), [](const std::string &path) { return !path.starts_with("registry/"); });
}

// Types the values into a panel's entries and stores them with OK.
void Change(const Sandbox &box, const console::EntryPanel &panel,
            const std::vector<std::pair<int, const char *>> &typed)
{
    console::EntryPanelScreen s(box, panel);
    ASSERT_TRUE(s.open());
    for (const auto &[entry, value] : typed)
        ASSERT_TRUE(s.type(entry, value));
    ASSERT_TRUE(s.press(s.ok()));
    ASSERT_TRUE(s.closed());
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
}

// Types thresholds of the CPU panel's total row and stores them with OK.
void ChangeCpu(const Sandbox &box)
{
    cpuscreen::CpuScreen s(box);
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(cpuscreen::kFatalReport, "95"));
    ASSERT_TRUE(s.type(cpuscreen::kWarningReset, "65"));
    s.press(cpuscreen::kOk);
    ASSERT_TRUE(s.closed());
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
}

TEST(SovmonctlAndConsole, AnImportPutsBackWhatThePanelsChanged)
{
    Sandbox box;
    // Stored values to come back to (every CPU row is stored with them).
    ASSERT_EQ(box.run({kCtl, "set", "cpu", "sampling=30", "total.fatal_report=92"}).status, 0);
    ASSERT_EQ(box.run({kCtl, "set", "lan", "interval=120", "retry=25"}).status, 0);
    ASSERT_EQ(box.run({kCtl, "set", "syslog", "interval=600"}).status, 0);
    // The areas as export writes them (a whole export also names the
    // sandbox's per-run mounts, which the next run does not have).
    RunResult exported = box.run({kCtl, "show", "cpu", "lan", "syslog", "-o", "json"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    box.writeFile("mon.json", exported.out);
    const auto before = Stored(box);

    Change(box, kLan, {{0, "90"}, {1, "50"}, {3, "45"}});
    Change(box, kSyslog, {{0, "30"}});
    ChangeCpu(box);
    ASSERT_NE(sovtest::changes(before, Stored(box)), "");

    RunResult import = box.run({kCtl, "import", Sandbox::agentPath("mon.json")});
    EXPECT_EQ(import.status, 0) << import.err;
    EXPECT_EQ(import.out, "cpu: changed\nsyslog: changed\nlan: changed\n");
    EXPECT_EQ(sovtest::changes(before, Stored(box)), "");
}

} // namespace
