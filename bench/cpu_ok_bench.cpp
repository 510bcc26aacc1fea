// The CPU panel's OK over many processors, against the stand-in's registry
// store in a scratch tree: the write pass the panel runs (every row through
// the settings service) with the screen left out. Prints the median time of
// each situation an administrator meets: the first OK on a new tree (every
// value stored), an OK that changes nothing, and an OK that changes every
// row.
//   cpu_ok_bench [cpus] [runs] [--record]
// Point TMPDIR at the disk to be measured (not a tmpfs). With --record the
// pass records its changes as the console does (the area read before and
// after the store, an entry per changed key), the entries counted here
// instead of sent to a journal.
//
// Goals: the first OK under 0.5 s at 1,024 CPUs and under 3 s at 8,192, each
// value its own file and on the device when OK returns.
//
// The pass now judges every row in order, stores the rows from 64 threads
// (settings/cpu.cpp) and gives the messages in row order after. The
// stand-in writes the records its threads hand in meanwhile as one record
// (one intent, one pass of file flushes, one of directories), and the
// threads waiting for it take its steps, at most 16 at once
// (standin/hostbase/registry.cpp). A store of one row, alone, still costs
// two device flushes one after the other; the flushes of one group wait on
// the device together (the block layer merges them), and a 1,025-row OK
// waits for about 30 groups, not 1,025 rows.
//
// Figures on the development machine (ext4 on a virtio disk shared with
// other engineers' builds; load average 2 to 30, and a run can take twice
// another), in ms, first OK / OK with nothing changed / OK with every row
// changed. Quiet: load average under 4, the two builds run one after the
// other; the 1,024 figures are the median of three runs, 8,192 one run.
//
//   writer                                  1,024 CPUs         8,192 CPUs
//   each row its own store (before), quiet  2,066 / 71 / 1,262  15,603 / 626 / 7,506
//   now, quiet                              497 / 74 / 453      4,010 / 623 / 3,359
//   now, load 13 to 17 (single runs)        477-502 / 75-82 /   6,919-7,515 /
//                                           429-507             620-638 / 3,630-4,919
//
// Candidates on the way, at 1,024 CPUs under load 8 to 20 (single runs
// unless a median of three is given; the first OK only where nothing else
// was measured):
//   each row its own store, 32 threads, a group's flushes one after
//     another by its writer: 994 / 77 / 596 (median of 3);
//   + each pass of a group from 16 new threads: 609-724 / 80-91 / 474-694;
//     the threads cost about 0.8 ms a pass to start under load;
//   + the waiting threads take the steps, 32 of them: 706-725 / 91-93 /
//     515-670; capped at 16: 522-556 / 81-88 / 536-603; 64 storing
//     threads, capped at 16 (now): 477-502;
//   32 threads a pass: 1,353-1,620 first OK; 8: 653-1,579; 4: 787-1,198:
//     past 16, files made at once in one file system slow each other down;
//   64 and 128 storing threads, every waiting one taking steps:
//     1,363-2,355 first OK.
// At 8,192 CPUs, quiet, single runs: 64 storing / 32 stepping threads
// 5,122; 128/32 3,748; 128/16 4,105; 64/16 4,010 and 6,063: within the
// noise of one another.
//
// Measured earlier with each row its own store: io_uring, and 16 threads
// for a row's six files, gained nothing; syncfs once a pass took 85 s at
// 8,192 CPUs (it writes back every other program's data on the disk too).
//
// Where the time of the first OK at 8,192 goes (the writer's passes, both
// OKs that write, under load 16): writing the temporary files 2.7 s,
// flushing their bytes 2.7 s, renaming them 1.4 s, flushing directories
// 1.4 s, reading what is stored 0.9 s, looking for stopped writers' files
// 0.6 s. Each of 41,000 value files is made, flushed and renamed and each of
// 8,193 key directories made and flushed; that cost grows faster than the
// number of rows and is what keeps the 8,192 goal out of reach with a file
// per value replaced through a temporary file.
#include "agentlib/hostbase.h"
#include "bench/bench_util.h"
#include "monsetup/cpu.h"
#include "settings/audit.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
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
    size_t entries = 0;
    const bool record = argc > 3 && std::string_view(argv[3]) == "--record";
    if (record) {
        settings::audit::SetTool("console");
        settings::audit::SetSink([&](const settings::audit::Entry &) { ++entries; });
    }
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
    std::printf("CPU panel OK with %d CPUs, median of %d runs%s:\n", cpus, runs,
                record ? ", its changes recorded" : "");
    std::printf("  first OK on a new tree   %8.1f ms\n", median(first));
    std::printf("  OK with nothing changed  %8.1f ms\n", median(unchanged));
    std::printf("  OK with every row changed %7.1f ms\n", median(changed));
    if (record)
        std::printf("  entries recorded         %8zu\n", entries);
    return 0;
}
