// The console's OK as the journal records it: SOVmonsetup in a
// pseudo-terminal beside a private systemd-journald (tests/audit/
// with_journal.sh, inside the sandbox), whose entries are read back with
// journalctl once the console has ended.
#include "tests/tui/cpu_screen.h"
#include "tests/tui/lan_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace sovtest;
using console::text;
using namespace lanscreen;

// Runs the console (the command after it) beside a private journal, then
// writes what the journal holds of the settings' record to journal.txt in
// the tree: "PRIORITY TOOL USER KEY OLD NEW" a line ("-" for a value not
// recorded), a refusal "PRIORITY TOOL USER AREA REASON"; and what
// `sovmonctl history -o json` reads of it to history.txt, the same lines
// without the priority. The console's own environment names a sudo user and
// no other front end.
std::vector<std::string> besideAJournal()
{
    const std::string script =
        "\"$@\"; status=$?\n"
        "journalctl --sync\n"
        "journalctl -q --no-pager -o json MESSAGE_ID=08918dd1adb04cd6bd1fed6e7c2b6701 | jq -r '\n"
        "  if .SOV_KEY then [.PRIORITY, .SOV_TOOL, .SOV_USER, .SOV_KEY, (.SOV_OLD // \"-\"), (.SOV_NEW // \"-\")]\n"
        "  else [.PRIORITY, .SOV_TOOL, .SOV_USER, .SOV_AREA, .SOV_REASON] end | join(\" \")' >" +
        Sandbox::agentPath("journal.txt") + "\n" + Sandbox::agentPath("bin/sovmonctl") +
        " history -o json | jq -r '.[] |\n"
        "  if .refused then [.tool, .user, .area, .reason] else [.tool, .user, .key, (.old // \"-\"), (.new // \"-\")] "
        "end | join(\" \")' >" +
        Sandbox::agentPath("history.txt") +
        "\n"
        "exit $status\n";
    return {"bash", SOV_WITH_JOURNAL, "bash", "-c", script, "sh", "env", "-u", "SOV_TOOL", "SUDO_USER=carol"};
}

// Lines of journal.txt as history.txt has them: each without its priority.
std::string withoutPriority(const std::string &entries)
{
    std::string out;
    for (size_t at = 0; at < entries.size();) {
        const size_t end = entries.find('\n', at);
        const std::string line = entries.substr(at, end - at);
        out += line.substr(line.find(' ') + 1) + "\n";
        at = end == std::string::npos ? entries.size() : end + 1;
    }
    return out;
}

// Each OK of the LAN panel, from a new tree's values (60 10 20 30): what it
// stored is one entry per key it changed, nothing when it changed nothing,
// and a refusal one warning with the panel's own message.
TEST(ConsoleRecord, AnOkRecordsEachKeyItChangedAndARefusalOnce)
{
    struct Case {
        const char *name;
        std::vector<std::pair<int, std::string>> typed;
        std::string refusal; // the message OK answers, or none
        std::string entries;
    };
    const Case cases[] = {
        {"two keys changed",
         {{kInterval, "120"}, {kRetry, "25"}},
         "",
         "5 console carol lan.interval 60 120\n5 console carol lan.retry 20 25\n"},
        {"a key typed as it was", {{kHwError, "10"}}, "", ""},
        {"a refused value",
         {{kInterval, "90"}, {kAbort, "99"}},
         rangeText("LANERR_ABORT_ID", 10, 50),
         "4 console carol lan " + rangeText("LANERR_ABORT_ID", 10, 50) + "\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        console::EntryPanelScreen s(box, kLan, besideAJournal());
        ASSERT_TRUE(s.open());
        for (const auto &[entry, value] : c.typed)
            ASSERT_TRUE(s.type(entry, value));
        ASSERT_TRUE(s.press(s.ok()));
        if (!c.refusal.empty()) {
            ASSERT_TRUE(s.acknowledge(c.refusal, s.title()));
            ASSERT_TRUE(s.press(s.cancel()));
        }
        ASSERT_TRUE(s.closed());
        s.t->send(keys::CtrlO);
        EXPECT_EQ(s.t->waitExit(), 0);
        EXPECT_EQ(box.readFile("journal.txt").value_or("no journal read"), c.entries);
        EXPECT_EQ(box.readFile("history.txt").value_or("no history read"), withoutPriority(c.entries));
    }
}

// The CPU panel's OK stores every row of the machine (sixteen here); the
// record holds the one value that changed.
TEST(ConsoleRecord, AnOkThatStoresEveryCpuRowRecordsTheOneChanged)
{
    Sandbox box;
    box.writeFile("standin/cpucount", "15\n");
    cpuscreen::CpuScreen s(box, besideAJournal());
    ASSERT_TRUE(s.open());
    ASSERT_TRUE(s.type(cpuscreen::kFatalReport, "95"));
    s.press(cpuscreen::kOk);
    ASSERT_TRUE(s.closed());
    EXPECT_EQ(cpuscreen::storedRow(box, "CPU15"), "0 90 80 70 60"); // the last row was stored too
    s.t->send(keys::CtrlO);
    EXPECT_EQ(s.t->waitExit(), 0);
    EXPECT_EQ(box.readFile("journal.txt").value_or("no journal read"),
              "5 console carol cpu.total.fatal_report 90 95\n");
    EXPECT_EQ(box.readFile("history.txt").value_or("no history read"), "console carol cpu.total.fatal_report 90 95\n");
}

} // namespace
