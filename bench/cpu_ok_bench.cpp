// The CPU panel's OK over many processors, against the stand-in's registry
// store in a scratch tree: the write pass the panel runs (every row through
// the settings service) with the screen left out. Prints the median time of
// each situation an administrator meets: the first OK on a new tree (every
// value stored), an OK that changes nothing, and an OK that changes every
// row.
//   cpu_ok_bench [cpus] [runs]
// Point TMPDIR at the disk to be measured (not a tmpfs).
//
// Figures on the development machine (ext4 on a virtio disk shared with
// other engineers' builds, load average 6 to 40: a run can take five times
// another), in ms, first OK / OK with every row changed; at 1,024 CPUs each
// run is the median of three, at 8,192 a single one; the range of the runs:
//
//   writer (runs at 1,024 / 8,192)      1,024 CPUs             8,192 CPUs
//   each file flushed alone, before      2,164-16,259 /         11,954-19,256 /
//     (5 / 4)                            945-5,287              5,168-7,404
//   two passes of flushes a record,      2,056-2,509 /          13,761-35,911 /
//     one after another: now (4 / 3)     1,206-1,732            6,524-24,765
//   two passes, io_uring (3 / 1)         2,552-3,778 /          44,536 / 7,377
//                                        1,475-2,332
//   two passes, 16 threads (3 / 1)       3,171-9,116 /          16,518 / 15,716
//                                        1,488-2,067
//   two passes, syncfs a pass (3 / 1)    1,420-1,582 / 881-1,114  85,603 / 28,411
//
// Runs taken in turn with the writer before: the first OK at 1,024 CPUs
// takes 0.68 to 0.73 of its time, the OK with every row changed 0.96.
// syncfs, which also writes back every other program's data on the disk,
// took 85 s once at 8,192 CPUs; io_uring and threads gained nothing for a
// row's six files. A store returns only once its values are on the device,
// so each row costs at least two device flushes one after the other (its
// bytes and intent, then its directories), 0.1 ms each on a quiet disk and
// 2 to 3 ms here under load. The goals (0.5 s at 1,024 CPUs, 3 s at 8,192)
// need the rows of one OK flushed together, as one record: all 1,025 rows
// stored as one registry batch took 480 to 900 ms with the flushes one
// after another and 230 to 590 ms with them at once. The per-row service
// calls do not tell the stand-in where a pass ends.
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
