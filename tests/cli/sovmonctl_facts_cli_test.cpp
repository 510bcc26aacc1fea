// sovmonctl facts as a user meets it: a file system of a known size with a
// known amount used, mounted inside the sandbox, reported in both forms.
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

const std::string kCtl = Sandbox::agentPath("bin/sovmonctl");
constexpr uint64_t kMiB = 1024 * 1024;

// The only file system the settings list: a 512 MiB tmpfs at /srv (inside
// the sandbox's mount namespace) with 200 MiB of it taken by one file.
RunResult factsOfKnownFileSystem(const Sandbox &box, const std::vector<std::string> &args)
{
    box.writeFile("standin/filesystems", "/srv\n");
    std::string command = "mount -t tmpfs -o size=512m sov-facts /srv && fallocate -l 200M /srv/fill && exec " + kCtl;
    for (const auto &a : args)
        command += " '" + a + "'";
    return box.run({"bash", "-c", command});
}

TEST(SovmonctlFacts, SizeAndUsedSpaceOfEachFileSystemInJson)
{
    Sandbox box;
    RunResult r = factsOfKnownFileSystem(box, {"facts", "-o", "json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto doc = nlohmann::json::parse(r.out);
    ASSERT_EQ(doc.size(), 1u) << r.out;
    ASSERT_EQ(doc["filesystems"].size(), 1u) << r.out;
    const auto &fs = doc["filesystems"][0];
    EXPECT_EQ(fs["path"], "/srv");
    EXPECT_EQ(fs["size_bytes"], 512 * kMiB);
    EXPECT_EQ(fs["used_bytes"], 200 * kMiB);
    // 512 MiB in the settings' units of 100 MiB, rounded down.
    EXPECT_EQ(fs["size_units"], 5);
}

TEST(SovmonctlFacts, TextFormOneLinePerFileSystem)
{
    Sandbox box;
    RunResult r = factsOfKnownFileSystem(box, {"facts"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "filesystems\n  /srv  size " + std::to_string(512 * kMiB) + "  used " +
                         std::to_string(200 * kMiB) + "\n");
}

TEST(SovmonctlFacts, UsageErrorsTouchNothing)
{
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"facts", "cpu"}, "sovmonctl: cpu: facts takes no operand\n"},
        {{"facts", "-o", "yaml"}, "sovmonctl: -o yaml: the output format is json\n"},
        {{"facts", "--show-secrets"}, "sovmonctl: --show-secrets: not an option of facts\n"},
    };
    Sandbox box;
    for (const auto &c : cases) {
        std::vector<std::string> argv = {kCtl};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        RunResult r = box.run(argv);
        EXPECT_EQ(r.status, 2) << c.args.back();
        EXPECT_EQ(r.out, "") << c.args.back();
        EXPECT_EQ(r.err, c.err + "Try 'sovmonctl --help'.\n") << c.args.back();
    }
}

} // namespace
