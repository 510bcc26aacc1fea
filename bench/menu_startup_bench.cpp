// Time from start to the first drawn menu, SOVmonsetup against whiptail's
// --menu, both started the same way (inside the same sandbox, in the same
// pseudo-terminal driver); and the peak memory of each program.
//
//   menu_startup_bench [runs]
#include "sandbox.h"
#include "term_driver.h"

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

int main(int argc, char **argv)
{
    if (argc > 2 && std::strcmp(argv[1], "--measure") == 0)
        return runMeasured(argv[2], argv + 3);
    int runs = argc > 1 ? std::atoi(argv[1]) : 15;

    std::string self = "/proc/self/exe";
    char path[4096];
    ssize_t n = ::readlink(self.c_str(), path, sizeof path - 1);
    if (n <= 0)
        return 1;
    path[n] = '\0';

    sovtest::Sandbox box;
    const std::string rssFile = sovtest::Sandbox::agentPath("log/bench.rss");
    std::vector<Program> programs = {
        {"SOVmonsetup", {sovtest::Sandbox::agentPath("bin/SOVmonsetup")}, "File Systems", std::string(sovtest::keys::CtrlO)},
        {"whiptail --menu",
         {"/usr/bin/whiptail", "--title", "Monitoring Settings", "--menu", "", "15", "50", "5", "0", "General", "1",
          "CPU Load", "2", "Syslog", "3", "Storage", "4", "File Systems"},
         "File Systems",
         std::string(sovtest::keys::Escape)},
    };
    std::printf("%-16s %12s %12s %12s\n", "program", "median ms", "min ms", "peak KiB");
    std::vector<double> medians;
    for (const Program &p : programs) {
        std::vector<double> times;
        long peak = 0;
        for (int i = 0; i < runs; ++i) {
            std::vector<std::string> cmd = {path, "--measure", rssFile};
            cmd.insert(cmd.end(), p.argv.begin(), p.argv.end());
            auto t0 = Clock::now();
            auto t = sovtest::Term::start(box.command(cmd), {.env = {"LANG=C"}});
            if (!t || !t->waitText(p.marker))
                return 1;
            times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            t->send(p.quit);
            t->waitExit();
            if (auto rss = box.readFile("log/bench.rss"))
                peak = std::max(peak, std::atol(rss->c_str()));
        }
        medians.push_back(median(times));
        std::printf("%-16s %12.1f %12.1f %12ld\n", p.name, median(times), *std::min_element(times.begin(), times.end()),
                    peak);
    }
    std::printf("ratio SOVmonsetup / whiptail: %.2f (both include the sandbox start)\n", medians[0] / medians[1]);
    return 0;
}
