// sovmonctl on large servers: show -o json, export and the import of the
// unchanged export, timed as the installed program runs in a sandboxed tree
// whose standin/mountinfo lists that many mounts (directories of the tree)
// or whose standin/cpucount says that many processors; the peak memory of
// each run read from /proc/<pid>/status (VmHWM) as it exits; and one
// document of many keys in one area. Prints the medians and the ratio of
// each step at ten times the size. The sandbox's tree lies under TMPDIR:
// TMPDIR=/dev/shm for the figures on tmpfs.
//   sovmonctl_scale [runs]
#include "tests/support/sandbox.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/ptrace.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Run {
    int status = -1;
    double ms = 0;
    long peakKib = 0;
};

// VmHWM of a stopped process, in KiB.
long PeakOf(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("VmHWM:"))
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// Runs argv with its standard streams on /dev/null and reads its peak
// memory when it is about to exit: the process is traced only to be
// stopped there.
Run Measured(const std::vector<std::string> &argv)
{
    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    Run run;
    int status = 0;
    bool optioned = false;
    while (::waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status) || WIFSIGNALED(status))
            break;
        int signal = 0;
        if (!optioned) {
            // The stop after execv.
            ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, reinterpret_cast<void *>(PTRACE_O_TRACEEXIT));
            optioned = true;
        } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            run.peakKib = PeakOf(pid);
        } else {
            signal = WSTOPSIG(status);
        }
        ::ptrace(PTRACE_CONT, pid, nullptr, reinterpret_cast<void *>(static_cast<long>(signal)));
    }
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

struct Figures {
    double ms = 0;
    long peakKib = 0;
    int status = 0;
};

Figures Median(const std::vector<std::string> &argv, int runs)
{
    std::vector<double> times;
    Figures f;
    for (int i = 0; i < runs; ++i) {
        const Run r = Measured(argv);
        times.push_back(r.ms);
        f.peakKib = std::max(f.peakKib, r.peakKib);
        f.status = std::max(f.status, r.status);
    }
    std::sort(times.begin(), times.end());
    f.ms = times[times.size() / 2];
    return f;
}

const std::string kCtl = sovtest::Sandbox::agentPath("bin/sovmonctl");
const std::string kDocument = sovtest::Sandbox::agentPath("log/bench.json");

void Write(const std::string &path, const std::string &text) { std::ofstream(path) << text; }

// The machine of the tree: mounts directories of the tree (0: the
// machine's own) and a processor count (0: the machine's own).
void Machine(size_t mounts, size_t cpus)
{
    const std::string table = sovtest::Sandbox::agentPath("standin/mountinfo");
    const std::string count = sovtest::Sandbox::agentPath("standin/cpucount");
    std::filesystem::remove(table);
    std::filesystem::remove(count);
    std::filesystem::remove(sovtest::Sandbox::agentPath("data/SOVFs.conf"));
    if (mounts > 0) {
        std::ostringstream lines;
        for (size_t k = 0; k < mounts; ++k) {
            const std::string point = sovtest::Sandbox::agentPath("mnt/fs" + std::to_string(k));
            std::filesystem::create_directories(point);
            lines << k + 100 << " 1 8:" << k << " / " << point << " rw,relatime - ext4 /dev/vd" << k << " rw\n";
        }
        Write(table, lines.str());
    }
    if (cpus > 0)
        Write(count, std::to_string(cpus) + "\n");
}

struct Step {
    const char *name;
    std::vector<std::string> argv;
};

const std::vector<Step> &Steps()
{
    static const std::vector<Step> steps = {
        {"show -o json", {kCtl, "show", "-o", "json"}},
        {"export -f FILE", {kCtl, "export", "-f", kDocument}},
        {"import (unchanged)", {kCtl, "import", kDocument}},
    };
    return steps;
}

std::vector<Figures> Measure(size_t mounts, size_t cpus, int runs)
{
    Machine(mounts, cpus);
    std::vector<Figures> out;
    for (const Step &step : Steps())
        out.push_back(Median(step.argv, runs));
    return out;
}

void Print(const char *what, size_t small, size_t large, const std::vector<Figures> &a, const std::vector<Figures> &b)
{
    std::printf("%s: %zu and %zu\n", what, small, large);
    std::printf("  %-20s %10s %10s %8s %10s %10s %7s\n", "step", "ms", "ms", "ratio", "peak KiB", "peak KiB", "status");
    for (size_t i = 0; i < Steps().size(); ++i)
        std::printf("  %-20s %10.1f %10.1f %8.2f %10ld %10ld %4d/%d\n", Steps()[i].name, a[i].ms, b[i].ms,
                    b[i].ms / a[i].ms, a[i].peakKib, b[i].peakKib, a[i].status, b[i].status);
}

int Inside(int runs)
{
    struct statfs fs {};
    ::statfs(sovtest::Sandbox::agentPath("").c_str(), &fs);
    std::printf("tree on %s; median of %d runs\n", fs.f_type == 0x01021994 ? "tmpfs" : "not tmpfs", runs);

    const auto mounts2k = Measure(2'000, 0, runs), mounts20k = Measure(20'000, 0, runs);
    Print("mounts", 2'000, 20'000, mounts2k, mounts20k);
    const auto cpus819 = Measure(0, 819, runs), cpus8192 = Measure(0, 8'192, runs);
    Print("processors", 819, 8'192, cpus819, cpus8192);

    // Many keys in one area, none of which it has: each is named and the
    // document refused (status 2).
    Machine(0, 0);
    for (size_t keys : {30'000, 300'000}) {
        std::string text = "{\"lan\": {";
        for (size_t k = 0; k < keys; ++k)
            text += (k == 0 ? "\"k" : ", \"k") + std::to_string(k) + "\": 1";
        Write(kDocument, text + "}}\n");
        const Figures f = Median({kCtl, "import", kDocument}, runs);
        std::printf("import of %zu unknown keys in one area: %.1f ms, peak %ld KiB, status %d\n", keys, f.ms, f.peakKib,
                    f.status);
    }
    std::filesystem::remove(kDocument);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--inside") == 0)
        return Inside(std::max(1, std::atoi(argv[2])));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return 1;
    path[n] = '\0';
    sovtest::Sandbox box;
    if (box.run({sovtest::Sandbox::agentPath("bin/raidsvcsetup"), "-install"}).status != 0)
        std::fprintf(stderr, "raidsvcsetup -install failed: the raid area cannot be read\n");
    const sovtest::RunResult r =
        box.run({path, "--inside", std::to_string(runs)}, {}, true, std::chrono::seconds(3000));
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.status;
}
