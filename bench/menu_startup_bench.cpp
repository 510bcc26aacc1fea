// Time from start to the first drawn menu, SOVmonsetup against whiptail's
// --menu, both started the same way: the sandbox is started once, and this
// program, run inside it, starts each of the two repeatedly in the same
// pseudo-terminal driver. Also the peak memory of each program.
//
//   menu_startup_bench [runs]
#include "tests/support/sandbox.h"
#include "tests/support/term_driver.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Runs argv and writes its peak resident set (KiB) to file.
int runMeasured(const char *file, char **argv)
{
    pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage ru {};
    ::wait4(pid, &status, 0, &ru);
    if (FILE *f = std::fopen(file, "w")) {
        std::fprintf(f, "%ld\n", ru.ru_maxrss);
        std::fclose(f);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

struct Program {
    const char *name;
    std::vector<std::string> argv;
    std::string marker; // text of the first drawn menu
    std::string quit;   // key that ends it
};

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

// Inside the sandbox: starts each program runs times and prints the table.
int measureInside(const std::string &self, int runs)
{
    const std::string rssFile = sovtest::Sandbox::agentPath("log/bench.rss");
    std::vector<Program> programs = {
        {"SOVmonsetup",
         {sovtest::Sandbox::agentPath("bin/SOVmonsetup")},
         "File Systems",
         std::string(sovtest::keys::CtrlO)},
        {"whiptail --menu",
         {"/usr/bin/whiptail", "--title", "Monitoring Settings", "--menu", "", "15", "50", "5", "0", "General", "1",
          "CPU Load", "2", "Syslog", "3", "Storage", "4", "File Systems"},
         "File Systems",
         std::string(sovtest::keys::Escape)},
    };
    std::printf("%-16s %12s %12s %12s\n", "program", "median ms", "min ms", "peak KiB");
    std::vector<double> medians;
    std::vector<long> peaks;
    // The two programs take turns, so a change in the machine's load touches both alike.
    std::vector<std::vector<double>> times(programs.size());
    std::vector<long> peak(programs.size(), 0);
    for (int i = 0; i < runs; ++i)
        for (size_t k = 0; k < programs.size(); ++k) {
            const Program &p = programs[k];
            std::vector<std::string> cmd = {self, "--measure", rssFile};
            cmd.insert(cmd.end(), p.argv.begin(), p.argv.end());
            auto t0 = Clock::now();
            auto t = sovtest::Term::start(cmd, {.env = {"LANG=C"}});
            if (!t || !t->waitText(p.marker))
                return 1;
            times[k].push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            t->send(p.quit);
            t->waitExit();
            if (FILE *f = std::fopen(rssFile.c_str(), "r")) {
                long kib = 0;
                if (std::fscanf(f, "%ld", &kib) == 1)
                    peak[k] = std::max(peak[k], kib);
                std::fclose(f);
            }
        }
    for (size_t k = 0; k < programs.size(); ++k) {
        medians.push_back(median(times[k]));
        std::printf("%-16s %12.1f %12.1f %12ld\n", programs[k].name, medians[k],
                    *std::min_element(times[k].begin(), times[k].end()), peak[k]);
    }
    std::printf("ratio SOVmonsetup / whiptail: %.2f (medians; sandbox started once)\n", medians[0] / medians[1]);
    std::printf("peak memory difference: %+ld KiB\n", peak[0] - peak[1]);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return runMeasured(argv[2], argv + 3);
    char path[4096];
    ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return 1;
    path[n] = '\0';
    if (argc > 2 && std::strcmp(argv[1], "--inside") == 0)
        return measureInside(path, std::atoi(argv[2]));
    const int runs = argc > 1 ? std::atoi(argv[1]) : 15;

    sovtest::Sandbox box;
    sovtest::RunResult r = box.run({path, "--inside", std::to_string(runs)}, {}, true, std::chrono::seconds(600));
    std::fputs(r.out.c_str(), stdout);
    std::fputs(r.err.c_str(), stderr);
    return r.status;
}
