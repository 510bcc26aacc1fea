// --help and --version of every program, in a sandbox: answered before
// anything else, so nothing in the agent tree changes, no service starts and
// no screen opens, whatever else the program would do.
#include "tests/support/sandbox.h"
#include "tests/support/term_driver.h"
#include "tests/support/tree_snapshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;
using sovtest::RunResult;
using sovtest::Sandbox;

const char *const kPrograms[] = {"SOVmonsetup",  "SOVlauncher", "sovprodreg", "volrecfix",
                                 "raidsvcsetup", "sovrelease",  "sovmonctl",  "SOVcoresrv"};

std::map<std::string, std::string> snapshot(const Sandbox &box) { return sovtest::snapshot(box.tree()); }
using sovtest::changes;

// A sandbox whose first run (which sets up the sandbox's own stand-ins in
// the tree) is over, so that the tree changes only by what is run next.
void settle(const Sandbox &box) { ASSERT_EQ(box.run({"true"}, {}, /*core=*/false).status, 0); }

TEST(StandardOptions, HelpAndVersionDoNothingElse)
{
    for (const char *program : kPrograms) {
        SCOPED_TRACE(program);
        Sandbox box;
        // Each program's own work would leave traces here: a converted log,
        // the RAID settings, a service's process id, the agent log.
        box.writeFile("log/SOVFs.log", std::string(52 + 8328, '\0'));
        settle(box);
        const auto before = snapshot(box);
        const std::string path = Sandbox::agentPath(std::string("bin/") + program);

        RunResult help = box.run({path, "--help"}, {}, /*core=*/false);
        EXPECT_EQ(help.status, 0);
        EXPECT_EQ(help.out.rfind(std::string("Usage: ") + program, 0), 0u) << help.out;
        EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
        EXPECT_EQ(help.err, "");

        RunResult version = box.run({path, "--version", "ignored"}, {}, /*core=*/false);
        EXPECT_EQ(version.status, 0);
        EXPECT_EQ(version.out, std::string(program) + " " SOV_TEST_VERSION "\n");
        EXPECT_EQ(version.err, "");

        // At a terminal too: the usage is the first thing on it, no screen of
        // the program's own is drawn over it, and the program ends.
        auto t = sovtest::Term::start(box.command({path, "--help"}, /*core=*/false));
        ASSERT_TRUE(t);
        EXPECT_EQ(t->waitExit(), 0);
        EXPECT_EQ(t->row(0).rfind(std::string("Usage: ") + program, 0), 0u) << t->screen();

        EXPECT_EQ(changes(before, snapshot(box)), "") << "the agent tree changed";
    }
}

// The core service takes nothing but --foreground: anything else is refused
// with the usage, before it could start as a daemon.
TEST(StandardOptions, CoreServiceRefusesUnknownArguments)
{
    Sandbox box;
    settle(box);
    const auto before = snapshot(box);
    const std::string path = Sandbox::agentPath("bin/SOVcoresrv");
    using Args = std::vector<std::string>;
    for (const Args &args :
         {Args {"-h"}, Args {"--foregrund"}, Args {"--foreground", "extra"}, Args {"start"}, Args {""}}) {
        SCOPED_TRACE(args[0]);
        std::vector<std::string> argv = {path};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = box.run(argv, {}, /*core=*/false);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: SOVcoresrv [--foreground]"), std::string::npos) << r.err;
    }
    EXPECT_EQ(changes(before, snapshot(box)), "") << "no service started";
}

} // namespace
