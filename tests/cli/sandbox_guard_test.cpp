// The sandbox keeps the host running: inside it the power and init commands
// found on PATH are stand-ins that only record the request, and the host's
// service manager cannot be reached. Tests that may confirm a reboot rely on
// this guard.
#include "tests/support/sandbox.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

// Runs a power command by name inside the sandbox, but only once the shell
// there finds the stand-in under that name; 99 otherwise.
RunResult runStandIn(const Sandbox &box, const std::string &name, const std::vector<std::string> &args = {})
{
    std::vector<std::string> argv = {"sh",
                                     "-c",
                                     "n=$1; bin=$2; shift 2\n"
                                     "[ \"$(command -v \"$n\")\" = \"$bin/$n\" ] || exit 99\n"
                                     "exec \"$n\" \"$@\"",
                                     "sh",
                                     name,
                                     Sandbox::agentPath("standin/bin")};
    argv.insert(argv.end(), args.begin(), args.end());
    return box.run(argv, {}, false);
}

using sovtest::lines;

TEST(SandboxGuard, PowerCommandsAreStandInsAndNoServiceManagerIsReachable)
{
    Sandbox box;
    EXPECT_EQ(box.powerGuardProblems(), "");

    // What the runner shows of the host's service manager: nothing.
    RunResult r = box.run({"sh", "-c", "command -v reboot; ls -A /run/systemd /run/dbus 2>/dev/null"}, {}, false);
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> shown = lines(r.out);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], Sandbox::agentPath("standin/bin/reboot"));
    // Only the directories' headings (and the blank line between them).
    for (size_t i = 1; i < shown.size(); ++i)
        EXPECT_TRUE(shown[i].empty() || shown[i] == "/run/systemd:" || shown[i] == "/run/dbus:") << shown[i];
}

TEST(SandboxGuard, StandInsRecordOneLineAndAnswerAsTheCommandWould)
{
    Sandbox box;
    ASSERT_EQ(box.powerGuardProblems(), "") << "the power commands in the sandbox are not the stand-ins";
    box.writeFile("standin/power.log", ""); // the guard's own systemctl call

    struct Case {
        const char *name;
        std::vector<std::string> args;
        int status;        // without a fault
        int faultedStatus; // with a fault list, naming the command where it honours one
        const char *stderrText;
        bool honoursFaults; // a fault of standin/base/fault_names.h
    };
    const Case cases[] = {
        {"reboot", {}, 0, 1, "", true},
        {"shutdown", {"-h", "now"}, 0, 1, "", true},
        {"halt", {}, 0, 1, "", true},
        {"poweroff", {}, 0, 1, "", true},
        {"systemctl", {"reboot"}, 1, 1, "systemctl: no service manager can be reached in the sandbox\n", false},
        {"init", {"6"}, 1, 1, "init: no service manager can be reached in the sandbox\n", false},
        {"telinit", {"6"}, 1, 1, "telinit: no service manager can be reached in the sandbox\n", false},
    };
    size_t recorded = 0;
    for (const Case &c : cases) {
        for (bool faulted : {false, true}) {
            const std::string list =
                std::string("PutCpuThreshold\n") + (c.honoursFaults ? std::string(c.name) + " \r\n" : "");
            box.writeFile("standin/faults", faulted ? list : "");
            RunResult r = runStandIn(box, c.name, c.args);
            EXPECT_EQ(r.status, faulted ? c.faultedStatus : c.status) << c.name << " faulted=" << faulted;
            if (!faulted) {
                EXPECT_EQ(r.err, c.stderrText) << c.name;
            }
            std::vector<std::string> log = lines(box.powerLog());
            ASSERT_EQ(log.size(), ++recorded) << c.name << " faulted=" << faulted;
            std::string expected = " " + std::string(c.name) + "[";
            EXPECT_NE(log.back().find(expected), std::string::npos) << log.back();
            std::string tail;
            for (const std::string &a : c.args)
                tail += " " + a;
            EXPECT_TRUE(log.back().ends_with("]" + tail)) << log.back();
        }
    }
}

TEST(SandboxGuard, ARunReplacesWhateverTheTreeHoldsUnderTheStandInNames)
{
    Sandbox box;
    box.writeFile("standin/bin/reboot", "#!/bin/sh\nexit 7\n");
    ASSERT_EQ(box.powerGuardProblems(), "");
    box.writeFile("standin/power.log", "");
    RunResult r = runStandIn(box, "reboot");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(lines(box.powerLog()).size(), 1u);
}

} // namespace
