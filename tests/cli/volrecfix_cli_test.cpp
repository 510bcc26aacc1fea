// volrecfix as installed: the agent's log in a sandboxed tree.
#include "tests/support/fslog_image.h"
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

const std::string kTool = Sandbox::agentPath("bin/volrecfix");
// The path as the program prints it in its messages; the sandbox's own file calls take the same
// file relative to the tree.
const std::string kLog = Sandbox::agentPath("log/SOVFs.log");

TEST(VolRecFixCli, ConvertsTheAgentLogBesideIt)
{
    Sandbox box;
    // The 300-character path tests how a long name goes from the k4096 layout to the k255 one.
    const std::vector<fslog::Entry> entries = {
        {"/", "/dev/sda1", fslog::values(0)},
        {std::string(300, 'p'), "/dev/mapper/vg-data", fslog::values(1)},
    };
    const std::string log = fslog::log(fslog::k4096, entries);
    box.writeFile("log/SOVFs.log", log);
    RunResult r = box.run({kTool, "ignored", "arguments"}, {}, false);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "255_struct size = 540 \nfilter success \n");
    EXPECT_EQ(r.err, "");
    // The expected file is built from the same entries, and a plain comparison keeps a mismatch
    // from printing binary content.
    EXPECT_TRUE(box.readFile("log/SOVFs.log.n") == fslog::log(fslog::k255, entries));
    EXPECT_TRUE(box.readFile("log/SOVFs.log") == log);
}

TEST(VolRecFixCli, FailuresExitWithMinusOne)
{
    struct Case {
        const char *name;
        std::optional<std::string> log;
        std::string out;
    };
    // The last log holds one entry but is given a count of 5, so its size passes and the count
    // check must refuse it.
    const Case cases[] = {
        {"no log", std::nullopt, " " + kLog + " is not exist !\n"},
        {"size fits neither layout", std::string(52 + 8330, '\0'),
         " " + kLog + " size is not under excepted. exist !\n"},
        {"count larger than the file holds", fslog::log(fslog::k4095, {{"/", "/dev/sda1", fslog::values(0)}}, 5),
         " " + kLog + " record count 5 does not match its size !\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        // No value means no file at all, which differs from an empty log.
        if (c.log)
            box.writeFile("log/SOVFs.log", *c.log);
        RunResult r = box.run({kTool}, {}, false);
        // An exit status keeps only the low eight bits, so -1 arrives as 255.
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.out, c.out);
        EXPECT_FALSE(box.exists("log/SOVFs.log.n"));
    }
}

} // namespace
