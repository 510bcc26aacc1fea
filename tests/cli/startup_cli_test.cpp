// Console start-up paths that end before the screen opens, and the core
// service of the stand-in agent.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;
using sovtest::SandboxOptions;

const std::string kMonsetup = Sandbox::agentPath("bin/SOVmonsetup");

TEST(MonsetupStartup, AnyArgumentIsRefused)
{
    Sandbox box;
    for (const std::vector<std::string> &args : {std::vector<std::string> {""}, {"-h"}, {"a", "b"}}) {
        std::vector<std::string> argv = {kMonsetup};
        argv.insert(argv.end(), args.begin(), args.end());
        RunResult r = box.run(argv);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "The parameter is invalid.\n");
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(box.log().find("SOVmonsetup"), std::string::npos) << "nothing is logged:\n" << box.log();
}

TEST(MonsetupStartup, CoreServiceDown)
{
    Sandbox box;
    RunResult r = box.run({kMonsetup}, {}, /*core=*/false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Please confirm SOVcoresrv is running!\n");
    EXPECT_EQ(r.err, "");
}

TEST(MonsetupStartup, VersionNotSupported)
{
    for (const char *version : {"4.0", "3.10", "", "none"}) {
        Sandbox box(SandboxOptions {.version = version});
        RunResult r = box.run({kMonsetup});
        EXPECT_EQ(r.status, 0) << version;
        EXPECT_EQ(r.out, "System error.\n") << version;
        std::string log = box.log();
        EXPECT_NE(log.find("level=0x0 main:"), std::string::npos) << log;
        EXPECT_NE(log.find("Get version value failed from registry."), std::string::npos) << log;
    }
}

TEST(MonsetupStartup, CatalogueProblemsEndSilently)
{
    struct Case {
        const char *name;
        const char *lang;
        bool emptyFile; // else the file is removed
        const char *logged;
    };
    const Case cases[] = {
        {"English catalogue missing", "en_US.UTF-8", false, "Open string file failed."},
        {"Japanese catalogue missing", "ja_JP.UTF-8", false, "Open string file failed."},
        {"empty catalogue", "C", true, "fread failed."},
    };
    for (const Case &c : cases) {
        Sandbox box;
        std::string file = std::string(c.lang).rfind("ja", 0) == 0 ? "data/J_ctlpanel.rc" : "data/E_ctlpanel.rc";
        if (c.emptyFile)
            box.writeFile(file, "");
        else
            std::remove(box.path(file).c_str());
        RunResult r = box.run({"env", std::string("LANG=") + c.lang, kMonsetup});
        EXPECT_EQ(r.status, 0) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        EXPECT_NE(box.log().find(c.logged), std::string::npos) << c.name << "\n" << box.log();
    }
}

TEST(CoreService, LogsEachEventItReceives)
{
    Sandbox box;
    const std::string fifo = Sandbox::agentPath("events/Eventlog_Cycle_Event");
    RunResult r = box.run({"bash", "-c",
                           "printf x > " + fifo + " && " +
                               "for i in $(seq 200); do grep -q 'event Eventlog_Cycle_Event received' " +
                               Sandbox::agentPath("log/SOVagent.log") + " && exit 0; sleep 0.05; done; exit 1"});
    EXPECT_EQ(r.status, 0) << box.log();
    EXPECT_NE(box.log().find("SOVcoresrv["), std::string::npos);
    EXPECT_NE(box.log().find("stopped"), std::string::npos) << "ends cleanly on SIGTERM:\n" << box.log();
}

// A kept tree may still hold the record of a service that has ended (one
// killed with its run, say). A run with the core service starts its command
// only once the new service has recorded itself and is running, so the
// programs find it every time, also right after the previous run ended.
TEST(CoreService, StaleRecordOfAnEndedServiceNeverCounts)
{
    // With no version the console ends right after its core-service check.
    Sandbox box(SandboxOptions {.version = "none"});
    pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    for (int run = 0; run < 5; ++run) {
        box.writeFile("run/SOVcoresrv.pid", std::to_string(ended) + "\n");
        RunResult r = box.run({kMonsetup});
        EXPECT_EQ(r.out, "System error.\n") << "run " << run;
        EXPECT_EQ(r.err, "");
    }
}

TEST(CoreService, RunnerSaysWhenTheServiceDoesNotStart)
{
    Sandbox box;
    std::remove(box.path("bin/SOVcoresrv").c_str());
    RunResult r = box.run({"echo", "ran"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "") << "the command is not started";
    EXPECT_NE(r.err.find("sandbox: SOVcoresrv did not start"), std::string::npos) << r.err;
}

} // namespace
