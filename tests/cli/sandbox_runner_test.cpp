// scripts/sandbox keeps a run to its own tree: it refuses a directory that is
// no agent tree, clears the variable that would send the stand-in elsewhere,
// covers the watchdog and IPMI device nodes, makes nothing writable by others
// whatever the umask, and leaves no temporary directory behind on any way out
// it can catch.
#include "tests/support/sandbox.h"
#include "tests/support/tree_modes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using sovtest::RunResult;
using sovtest::Sandbox;

// A directory of the test's own, removed with it.
class ScratchDir {
public:
    ScratchDir()
    {
        path_ = sovtest::makeScratchDir("sov-runner");
        if (path_.empty())
            throw std::runtime_error("mkdtemp failed");
    }
    ~ScratchDir()
    {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const std::string &path() const { return path_; }

private:
    std::string path_;
};

// Sets an environment variable for the scope.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const std::string &value) : name_(name)
    {
        if (const char *old = std::getenv(name))
            old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    const char *name_;
    std::optional<std::string> old_;
};

std::vector<std::string> entries(const std::string &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::directory_iterator(dir))
        out.push_back(e.path().filename().string());
    return out;
}

TEST(SandboxRunner, RefusesATreeThatIsNoAgentTree)
{
    ScratchDir scratch;
    const std::string dir = scratch.path() + "/not-a-tree";
    fs::create_directories(dir + "/data");
    std::ofstream(dir + "/notes") << "mine\n";
    for (bool initOnly : {true, false}) {
        SCOPED_TRACE(initOnly ? "--init-only" : "a command");
        std::vector<std::string> argv = {Sandbox::script(), "--tree", dir};
        if (initOnly)
            argv.push_back("--init-only");
        argv.insert(argv.end(), {"--", "true"});
        RunResult r = sovtest::runProcess(argv, {}, std::chrono::seconds(60));
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find("is not an agent tree"), std::string::npos) << r.err;
        std::vector<std::string> left = entries(dir);
        std::sort(left.begin(), left.end());
        EXPECT_EQ(left, (std::vector<std::string> {"data", "notes"}));
    }
}

TEST(SandboxRunner, ClearsTheVariableThatRedirectsTheStandin)
{
    Sandbox box;
    ScratchDir decoy;
    ScopedEnv root("SOV_STANDIN_ROOT", decoy.path());
    RunResult r = box.run({"sh", "-c", "echo \"${SOV_STANDIN_ROOT-unset}\""}, {}, true);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "unset\n");
    // The core service wrote to the tree, not to the decoy.
    EXPECT_TRUE(entries(decoy.path()).empty());
    EXPECT_NE(box.log().find("SOVcoresrv"), std::string::npos) << box.log();
}

TEST(SandboxRunner, CoversWatchdogAndIpmiNodes)
{
    Sandbox box;
    // The runner masks the nodes of the device directory it is given; a
    // directory of plain files stands in for /dev here.
    ScratchDir dev;
    for (const char *node : {"watchdog", "watchdog0", "ipmi0"})
        std::ofstream(dev.path() + "/" + node) << "armed\n";
    RunResult masked = sovtest::runProcess(
        box.command({"sh", "-c", "cat \"$1/watchdog\" \"$1/watchdog0\" \"$1/ipmi0\"", "sh", dev.path()}, false,
                    {"--dev", dev.path()}),
        {}, std::chrono::seconds(60));
    EXPECT_EQ(masked.status, 0) << masked.err;
    EXPECT_EQ(masked.out, "");
    // Outside the sandbox they are as they were.
    std::ifstream after(dev.path() + "/watchdog");
    std::string word;
    after >> word;
    EXPECT_EQ(word, "armed");
    // The machine's own nodes, where it has any, are /dev/null inside.
    RunResult real = box.run({"sh", "-c",
                              "for n in /dev/watchdog* /dev/ipmi*; do [ -e \"$n\" ] && stat -Lc '%n %t:%T' \"$n\"; "
                              "done; true"},
                             {}, false);
    EXPECT_EQ(real.status, 0) << real.err;
    std::istringstream lines(real.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_TRUE(line.ends_with(" 1:3")) << line;
}

TEST(SandboxRunner, AnOpenUmaskMakesNothingWritableByOthers)
{
    const mode_t saved = ::umask(0);
    {
        Sandbox box;
        box.writeFile("standin/cpucount", "2\n");
        RunResult r = box.run({"sh", "-c", "echo ok"}, {}, true);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(sovtest::writableByOthers(box.tree()), "");
    }
    ::umask(saved);
}

// Runs the sandbox script in its own process group; its process id.
pid_t start(const std::vector<std::string> &argv)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::setpgid(0, 0);
        int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    return pid;
}

TEST(SandboxRunner, LeavesNoTemporaryDirectoryOnAnyWayOut)
{
    Sandbox box;
    ScratchDir tmp;
    ScopedEnv tmpdir("TMPDIR", tmp.path());
    struct Case {
        const char *name;
        std::vector<std::string> command;
        int status;
    };
    const Case cases[] = {
        {"a command that succeeds", {"true"}, 0},
        {"a command that fails", {"sh", "-c", "exit 3"}, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        RunResult r = sovtest::runProcess(box.command(c.command, true), {}, std::chrono::seconds(60));
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(entries(tmp.path()).empty());
    }
    // Ended by a signal to its process group (Ctrl-C, a closed terminal, a
    // stop): the directory goes all the same.
    for (int sig : {SIGINT, SIGHUP, SIGTERM}) {
        SCOPED_TRACE(strsignal(sig));
        const std::string marker = "standin/started-" + std::to_string(sig);
        pid_t pid =
            start(box.command({"sh", "-c", "touch \"$1\"; exec sleep 30", "sh", Sandbox::agentPath(marker)}, true));
        ASSERT_GT(pid, 0);
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!box.exists(marker) && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(box.exists(marker));
        // Its directory is where TMPDIR says.
        EXPECT_EQ(entries(tmp.path()).size(), 1u);
        ::kill(-pid, sig);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        EXPECT_TRUE(entries(tmp.path()).empty());
    }
}

} // namespace
