// sovrelease as installed, reading a sandboxed registry store.
#include "tests/support/sandbox.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;
using sovtest::SandboxOptions;

const std::string kTool = Sandbox::agentPath("bin/sovrelease");

TEST(SovReleaseCli, PrintsTheStoredVersion)
{
    struct Case {
        const char *version;
        const char *out;
    };
    // The lengths differ on purpose: the four-character version is followed by one line end, the
    // three-character one by two.
    const Case cases[] = {
        {"3.80", "SORVANE/HostWarden Version 3.80\n"},
        {"3.9", "SORVANE/HostWarden Version 3.9\n\n"}, // the line end stands at offset 11
    };
    for (const Case &c : cases) {
        Sandbox box(SandboxOptions {.version = c.version});
        // The extra argument must change neither the output nor the exit status.
        RunResult r = box.run({kTool, "ignored"}, {}, false);
        EXPECT_EQ(r.out, c.out) << c.version;
        EXPECT_EQ(r.status, 0) << c.version;
    }
}

TEST(SovReleaseCli, NotInstalledOrUnknown)
{
    Sandbox box;
    // With the whole store gone the program reports the product as not installed and exits with 1.
    std::filesystem::remove_all(box.path("registry"));
    RunResult r = box.run({kTool}, {}, false);
    EXPECT_EQ(r.out, "SORVANE/HostWarden is not installed\n");
    EXPECT_EQ(r.status, 1);

    // Here the store exists but its version is a single character, a separate failure with its own
    // text and status 2.
    Sandbox shortValue(SandboxOptions {.version = "3"});
    r = shortValue.run({kTool}, {}, false);
    EXPECT_EQ(r.out, "SORVANE/HostWarden Version unknown\n");
    EXPECT_EQ(r.status, 2);
}

} // namespace
