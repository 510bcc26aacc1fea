// scripts/demo as a new administrator meets it, in a pseudo-terminal, over
// the staged build (--built: no package check, no build): what it says
// before the screen opens, that it waits for Enter, and what becomes of its
// agent tree when the screen closes.
#include "tests/tui/console.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using namespace sovtest;

const std::string kLauncherTitle = "MIROVAN SORVANE/HostWarden";
const std::string kTreeLine = "The agent tree: ";
const std::string kKeptLine = "demo: the agent tree is kept at ";
const std::chrono::seconds kStart(30);

std::unique_ptr<Term> startDemo(const std::vector<std::string> &args)
{
    std::vector<std::string> argv = {"bash", SOV_DEMO_SCRIPT, "--built", SOV_BUILD_DIR};
    argv.insert(argv.end(), args.begin(), args.end());
    return Term::start(argv, {.rows = 50, .cols = 160, .env = {"LANG=C", "LC_ALL="}});
}

// The rest of the row that holds text, blanks at its end dropped; "" when no
// row holds it.
std::string after(const Term &t, const std::string &text)
{
    auto at = t.find(text);
    if (!at)
        return "";
    std::string rest = t.row(at->first).substr(static_cast<size_t>(at->second) + text.size());
    rest.erase(rest.find_last_not_of(' ') + 1);
    return rest;
}

TEST(Demo, ExplainsItselfBeforeTheScreenAndTellsWhereTheTreeIsAfterIt)
{
    struct Case {
        const char *name;
        std::vector<std::string> args;
        bool launcher; // else the console alone
        bool keep;
    };
    const Case cases[] = {
        {"the menu, the tree kept", {"--keep"}, true, true},
        {"the console alone, the tree removed", {"SOVmonsetup"}, false, false},
    };
    const char *tmp = std::getenv("TMPDIR");
    const std::string tmpDir = tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp";
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto t = startDemo(c.args);
        ASSERT_TRUE(t);
        ASSERT_TRUE(t->waitText("Press Enter to open", kStart));
        // What is real and what is simulated.
        for (const char *said :
             {"Real: the programs, built from this source tree", "Simulated: the agent they administer",
              "the temperature and voltage sensors, the RAID",
              "controller and the power tools (reboot, shutdown, halt, "
              "poweroff) are",
              "A reboot only writes a line to standin/power.log"})
            EXPECT_TRUE(t->contains(said)) << said << "\n" << t->dump();
        // How to leave: the keys the programs' screens answer.
        EXPECT_EQ(t->contains("Leaving the menu (SOVlauncher): its close button, Ctrl-A or Ctrl-O end it"), c.launcher)
            << t->dump();
        EXPECT_TRUE(t->contains("Leaving the console (SOVmonsetup): in its menu the Close button, Ctrl-A or"))
            << t->dump();
        EXPECT_TRUE(t->contains("OK stores and closes it; Cancel, Ctrl-A or Ctrl-O close it without storing."))
            << t->dump();
        // Where the tree is, and what becomes of it.
        const std::string tree = after(*t, kTreeLine);
        EXPECT_TRUE(tree.starts_with(tmpDir + "/sov-demo.")) << t->dump();
        EXPECT_TRUE(t->contains("mounted at /opt/mirovan/sorvane_hw in a private mount namespace")) << t->dump();
        EXPECT_EQ(t->contains("It is kept when the demo ends (--keep); its path is printed again then."), c.keep);
        EXPECT_EQ(t->contains("It is removed when the demo ends (--keep keeps it)."), !c.keep);
        // Nothing is opened before Enter.
        EXPECT_FALSE(std::filesystem::exists(tree)) << tree;

        t->send(keys::Enter);
        if (c.launcher) {
            // Keys reach the menu once its cursor is on the highlighted entry.
            ASSERT_TRUE(t->waitFor(
                [&](const Term &s) {
                    auto at = s.find("SOVmonsetup");
                    return s.contains(kLauncherTitle) && console::highlightedEntry(s, 30) == "SOVmonsetup" && at &&
                           s.cursor() == *at;
                },
                "the menu running", kStart));
        } else {
            const std::string general = console::text("MAIN_TABNAME_GENERAL_ID");
            ASSERT_TRUE(t->waitFor([&](const Term &s) { return console::highlightedEntry(s) == general; },
                                   "the console's menu", kStart));
        }
        EXPECT_TRUE(std::filesystem::exists(tree + "/bin/SOVmonsetup")) << tree;
        t->send(keys::CtrlO);
        EXPECT_EQ(t->waitExit(kStart), 0);

        if (c.keep) {
            // Printed again after the screen closed, and there.
            EXPECT_EQ(after(*t, kKeptLine), tree) << t->dump();
            EXPECT_TRUE(t->contains("demo: open it again with: scripts/sandbox --tree " + tree + " --core"))
                << t->dump();
            EXPECT_TRUE(std::filesystem::exists(tree + "/registry")) << tree;
        } else {
            EXPECT_FALSE(t->contains(kKeptLine)) << t->dump();
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(tree).parent_path())) << tree;
        }
        std::error_code ec;
        if (!tree.empty() && tree.starts_with(tmpDir + "/sov-demo."))
            std::filesystem::remove_all(std::filesystem::path(tree).parent_path(), ec);
    }
}

} // namespace
