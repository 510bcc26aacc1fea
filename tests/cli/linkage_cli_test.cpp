// The installed programs load their declared agent libraries, and from the
// agent's lib/ (their RUNPATH) unless the caller's LD_LIBRARY_PATH names
// another copy. The dynamic loader lists what it would load without running
// the program (LD_TRACE_LOADED_OBJECTS).
#include "tests/support/sandbox.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using sovtest::RunResult;
using sovtest::Sandbox;

// The loader's line for a library: "\t<name> => <path> (0x...)".
std::string resolvedPath(const std::string &trace, const std::string &library)
{
    const std::string key = "\t" + library + " => ";
    size_t at = trace.find(key);
    if (at == std::string::npos)
        return "<not loaded>";
    at += key.size();
    return trace.substr(at, trace.find(' ', at) - at);
}

RunResult trace(const Sandbox &box, const std::string &program, const std::string &libraryPath = {})
{
    std::vector<std::string> argv = {"env", "LD_TRACE_LOADED_OBJECTS=1"};
    if (!libraryPath.empty())
        argv.push_back("LD_LIBRARY_PATH=" + libraryPath);
    argv.push_back(Sandbox::agentPath("bin/" + program));
    return box.run(argv, {}, /*core=*/false);
}

TEST(Linkage, ProgramsLoadTheirAgentLibrariesFromTheAgentDirectory)
{
    struct Case {
        const char *program;
        std::vector<std::string> libraries;
    } cases[] = {
        {"SOVlauncher", {"libhostbase.so", "libhwprobe.so"}},
        {"sovprodreg", {"libhostbase.so", "prodtable.dll", "prodregacc.dll", "produpdate.dll"}},
        {"raidsvcsetup", {"libhostbase.so"}},
    };
    Sandbox box;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        RunResult r = trace(box, c.program);
        ASSERT_EQ(r.status, 0) << r.err;
        for (const std::string &lib : c.libraries)
            EXPECT_EQ(resolvedPath(r.out, lib), Sandbox::agentPath("lib/" + lib)) << r.out;
    }
}

TEST(Linkage, CallersLibraryPathWins)
{
    Sandbox box;
    std::filesystem::create_directories(box.path("other"));
    std::filesystem::copy_file(box.path("lib/libhostbase.so"), box.path("other/libhostbase.so"));
    RunResult r = trace(box, "raidsvcsetup", Sandbox::agentPath("other"));
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(resolvedPath(r.out, "libhostbase.so"), Sandbox::agentPath("other/libhostbase.so")) << r.out;
}

} // namespace
