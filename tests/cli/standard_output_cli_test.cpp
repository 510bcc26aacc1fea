// Every program's answer on standard output, when standard output cannot
// take it (/dev/full, or a closed descriptor): the failure is named on
// standard error and the run does not exit 0; a failed run keeps its own
// status; a run that prints nothing is not failed for a closed output.
#include "tests/support/fslog_image.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

std::string program(const std::string &name) { return Sandbox::agentPath("bin/" + name); }

// How the program's standard output is given to it.
struct Output {
    const char *name;
    const char *redirection; // for bash; "" keeps the test's pipe
    const char *reason;      // as the failure is named
};
const Output kFull = {"/dev/full", ">/dev/full", "No space left on device"};
const Output kClosed = {"closed", ">&-", "Bad file descriptor"};

RunResult runWith(const Sandbox &box, const Output &output, const std::vector<std::string> &argv, bool core,
                  std::string_view input)
{
    std::vector<std::string> command = {"bash", "-c", std::string("exec \"$@\" ") + output.redirection, "bash"};
    command.insert(command.end(), argv.begin(), argv.end());
    return box.run(command, input, core);
}

struct Case {
    const char *name;
    std::vector<std::string> argv;
    int status;       // with its output written
    int failedStatus; // when its output cannot be written
    bool prints = true;
    bool core = true;
    std::function<void(const Sandbox &)> setUp = nullptr;
    std::string input = {};
    // What the run did although its answer was lost.
    std::function<void(const Sandbox &)> done = nullptr;
};

void convertibleLog(const Sandbox &box)
{
    box.writeFile("log/SOVFs.log", fslog::log(fslog::k4096, {{"/", "/dev/sda1", fslog::values(0)}}));
}
void raidMonitorSetUp(const Sandbox &box) { ASSERT_EQ(box.run({program("raidsvcsetup"), "-install"}).status, 0); }
const char *const kRackKey = "SOFTWARE/MIROVAN/SOVAgent/RACK";
const char *const kRackDocument = R"({"general": {"rack_id": "R-out"}})";
void rackStored(const Sandbox &box) { EXPECT_EQ(box.registry(kRackKey, "RackID"), "R-out"); }

TEST(StandardOutput, AnAnswerThatCannotBeWrittenIsAFailure)
{
    const std::string ctl = program("sovmonctl");
    const std::vector<Case> cases = {
        {.name = "SOVmonsetup --help", .argv = {program("SOVmonsetup"), "--help"}, .status = 0, .failedStatus = 1},
        {.name = "SOVmonsetup, core service down",
         .argv = {program("SOVmonsetup")},
         .status = 0,
         .failedStatus = 1,
         .core = false},
        {.name = "SOVlauncher --version",
         .argv = {program("SOVlauncher"), "--version"},
         .status = 0,
         .failedStatus = 1},
        {.name = "SOVlauncher, core service down",
         .argv = {program("SOVlauncher")},
         .status = 0,
         .failedStatus = 1,
         .core = false},
        {.name = "SOVcoresrv --help",
         .argv = {program("SOVcoresrv"), "--help"},
         .status = 0,
         .failedStatus = 1,
         .core = false},
        {.name = "sovprodreg -l", .argv = {program("sovprodreg"), "-l"}, .status = 0, .failedStatus = 34},
        {.name = "sovprodreg --version", .argv = {program("sovprodreg"), "--version"}, .status = 0, .failedStatus = 34},
        {.name = "volrecfix",
         .argv = {program("volrecfix")},
         .status = 0,
         .failedStatus = 1,
         .core = false,
         .setUp = convertibleLog,
         .done = [](const Sandbox &box) { EXPECT_TRUE(box.exists("log/SOVFs.log.n")); }},
        {.name = "volrecfix without a log",
         .argv = {program("volrecfix")},
         .status = 255,
         .failedStatus = 255,
         .core = false},
        {.name = "raidsvcsetup usage", .argv = {program("raidsvcsetup")}, .status = 0, .failedStatus = 1},
        {.name = "sovrelease", .argv = {program("sovrelease")}, .status = 0, .failedStatus = 3},
        {.name = "sovrelease, not installed",
         .argv = {program("sovrelease")},
         .status = 1,
         .failedStatus = 1,
         .core = false,
         .setUp = [](const Sandbox &box) { std::filesystem::remove_all(box.path("registry")); }},
        {.name = "sovmonctl --version", .argv = {ctl, "--version"}, .status = 0, .failedStatus = 4},
        {.name = "sovmonctl show", .argv = {ctl, "show", "general"}, .status = 0, .failedStatus = 4},
        {.name = "sovmonctl show -o json", .argv = {ctl, "show", "lan", "-o", "json"}, .status = 0, .failedStatus = 4},
        {.name = "sovmonctl set",
         .argv = {ctl, "set", "general", "rack_id=R-out"},
         .status = 0,
         .failedStatus = 4,
         .done = rackStored},
        {.name = "sovmonctl import --check",
         .argv = {ctl, "import", "-", "--check"},
         .status = 0,
         .failedStatus = 4,
         .input = kRackDocument,
         .done = [](const Sandbox &box) { EXPECT_NE(box.registry(kRackKey, "RackID"), "R-out"); }},
        {.name = "sovmonctl import",
         .argv = {ctl, "import", "-"},
         .status = 0,
         .failedStatus = 4,
         .input = kRackDocument,
         .done = rackStored},
        // export's document not written is its own failure to write, status 3.
        {.name = "sovmonctl export",
         .argv = {ctl, "export"},
         .status = 0,
         .failedStatus = 3,
         .setUp = raidMonitorSetUp},
        // Nothing printed: a closed output loses nothing.
        {.name = "raidsvcsetup -install",
         .argv = {program("raidsvcsetup"), "-install"},
         .status = 0,
         .failedStatus = 0,
         .prints = false,
         .done = [](const Sandbox &box) { EXPECT_TRUE(box.exists("data/sovraidmon.inf")); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        {
            Sandbox box;
            if (c.setUp)
                c.setUp(box);
            RunResult r = box.run(c.argv, c.input, c.core);
            EXPECT_EQ(r.status, c.status) << r.err;
            EXPECT_EQ(r.out.empty(), !c.prints) << r.out;
        }
        for (const Output &output : {kFull, kClosed}) {
            SCOPED_TRACE(output.name);
            Sandbox box;
            if (c.setUp)
                c.setUp(box);
            RunResult r = runWith(box, output, c.argv, c.core, c.input);
            if (!c.prints) {
                EXPECT_EQ(r.status, c.status) << r.err;
                EXPECT_EQ(r.err.find("write error"), std::string::npos) << r.err;
            } else {
                EXPECT_EQ(r.status, c.failedStatus) << r.err;
                const std::string name = std::filesystem::path(c.argv.front()).filename();
                EXPECT_NE(r.err.find(name + ": write error: " + output.reason + "\n"), std::string::npos) << r.err;
            }
            if (c.done)
                c.done(box);
        }
    }
}

} // namespace
