// The CPU panel's OK over many processors, against the stand-in's registry
// store in a scratch tree: the write pass the panel runs (every row through
// the settings service) with the screen left out. Prints the median time of
// each situation an administrator meets: the first OK on a new tree (every
// value stored), an OK that changes nothing, and an OK that changes every
// row.
//   cpu_ok_bench [cpus] [runs]
#include "agentlib/hostbase.h"
#include "bench/bench_util.h"
#include "monsetup/cpu.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

// One OK: the keep table loaded from the store, then the write pass; the
// rows' thresholds get `shift` added first. Milliseconds.
double okOnce(int cpus, int shift)
{
    std::vector<SOV_CPU_THRESHOLD> keep(static_cast<size_t>(cpus) + 1);
    for (int k = 0; k <= cpus; ++k) {
        GetCpuThreshold(k, &keep[static_cast<size_t>(k)]);
        keep[static_cast<size_t>(k)].fatalReport = 90 + shift % 5;
    }
    CpuPassInput in;
    in.sampling = 10;
    in.period = 300;
    in.shownRow = 0;
    in.ticked = keep[0].enable != 0;
    in.entries = CpuEntriesOf(keep[0]);
    in.keep = keep;
    in.totalCpuCount = cpus;
    auto start = Clock::now();
    bool closed =
        CpuWritePass(in, [](const settings::Message &m) { std::fprintf(stderr, "message %s\n", m.textId.c_str()); });
    double ms = msSince(start);
    if (!closed)
        std::fprintf(stderr, "the write pass did not close the panel\n");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    const int cpus = argc > 1 ? std::atoi(argv[1]) : 256;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    std::vector<double> first, unchanged, changed;
    for (int r = 0; r < runs; ++r) {
        const std::string tmpl = bench::scratchDir();
        if (tmpl.empty())
            return 1;
        ::setenv("SOV_STANDIN_ROOT", tmpl.c_str(), 1);
        std::filesystem::create_directories(tmpl + "/standin");
        std::ofstream(tmpl + "/standin/cpucount") << cpus << "\n";
        first.push_back(okOnce(cpus, 0));
        unchanged.push_back(okOnce(cpus, 0));
        changed.push_back(okOnce(cpus, 1));
        std::filesystem::remove_all(tmpl);
    }
    std::printf("CPU panel OK with %d CPUs, median of %d runs:\n", cpus, runs);
    std::printf("  first OK on a new tree   %8.1f ms\n", median(first));
    std::printf("  OK with nothing changed  %8.1f ms\n", median(unchanged));
    std::printf("  OK with every row changed %7.1f ms\n", median(changed));
    return 0;
}
