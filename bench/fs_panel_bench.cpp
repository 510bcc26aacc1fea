// The file-system panel's open and OK over many mounts, against the
// stand-in in a scratch tree whose standin/mountinfo lists that many mounts
// on directories of the tree: the panel's own steps timed directly, with the
// screen (newt's list) left out. Open: both lists read through the service
// and every file system measured, as the panel opens. OK: the panel's OK
// pass with the interval changed, so every file system is judged and
// stored. Prints the median of each.
//   fs_panel_bench [mounts] [runs]
#include "agentlib/hostbase.h"
#include "bench/bench_util.h"
#include "monsetup/filesystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using bench::Clock;
using bench::median;
using bench::msSince;

void freeList(SOV_FS_THRESHOLD *&head) { FreeMemofStruct(&head); }

struct Times {
    double read = 0;    // the service's two reads
    double measure = 0; // the panel's statfs of each file system
    double ok = 0;
};

// One opening and one OK.
Times openAndOk(size_t mounts)
{
    Times t;
    FsPanelState st;
    st.FSdata = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    st.PreFSdata = static_cast<SOV_FS_THRESHOLD *>(std::calloc(1, sizeof(SOV_FS_THRESHOLD)));
    auto start = Clock::now();
    bool read = File_ReadThresholdFromFile(st.FSdata, &st.FScycle) == 1 &&
                File_ReadThresholdFromFile(st.PreFSdata, &st.PreFScycle) == 1;
    t.read = msSince(start);
    start = Clock::now();
    for (const SOV_FS_THRESHOLD *r = st.FSdata; read && r != nullptr; r = r->next)
        st.FSsize.push_back(settings::filesystems::MeasureSize(r->path).value_or(0));
    t.measure = msSince(start);
    if (!read || st.FSsize.size() != mounts)
        std::fprintf(stderr, "the panel would open with %zu of %zu file systems\n", st.FSsize.size(), mounts);

    FsOkInput in;
    in.interval = std::to_string(st.FScycle == 300 ? 600 : 300);
    in.radio = kFsNotMonitored;
    start = Clock::now();
    const bool closed =
        FsOkPass(st, in, [](const settings::Message &m) { std::fprintf(stderr, "message %s\n", m.textId.c_str()); });
    t.ok = msSince(start);
    if (!closed)
        std::fprintf(stderr, "the OK pass did not close the panel\n");
    freeList(st.FSdata);
    freeList(st.PreFSdata);
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    const size_t mounts = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::string root = bench::scratchDir();
    if (root.empty())
        return 1;
    ::setenv("SOV_STANDIN_ROOT", root.c_str(), 1);
    std::filesystem::create_directories(root + "/standin");
    {
        // Directories of the tree stand for the mount points: each can be
        // measured, as a mounted file system can.
        std::ofstream table(root + "/standin/mountinfo");
        for (size_t k = 0; k < mounts; ++k) {
            const std::string point = root + "/mnt/fs" + std::to_string(k);
            std::filesystem::create_directories(point);
            table << k + 100 << " 1 8:" << k << " / " << point << " rw,relatime - ext4 /dev/vd" << k << " rw\n";
        }
    }
    std::vector<double> open, read, measure, ok;
    for (int r = 0; r < runs; ++r) {
        const Times t = openAndOk(mounts);
        open.push_back(t.read + t.measure);
        read.push_back(t.read);
        measure.push_back(t.measure);
        ok.push_back(t.ok);
    }
    std::filesystem::remove_all(root);
    std::printf("File-system panel with %zu mounts, median of %d runs:\n", mounts, runs);
    std::printf("  open (both lists read, every file system measured) %8.1f ms\n", median(open));
    std::printf("    of which the two reads                           %8.1f ms\n", median(read));
    std::printf("    of which the panel's statfs of each              %8.1f ms\n", median(measure));
    std::printf("  OK (interval changed, every file system stored)    %8.1f ms\n", median(ok));
    return 0;
}
