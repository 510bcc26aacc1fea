// What every benchmark program needs: the agent globals a program of the
// console defines (a benchmark is such a program; include this in one file
// of it only), and the median of its runs.
#pragma once

#include "agentlib/hostbase.h"
#include "tests/support/scratch_dir.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern "C" {
DWORD g_debug_flag = 0;
HKEY HKEY_LOCAL_MACHINE = SOV_HKEY_LOCAL_MACHINE_VALUE;
}

namespace bench {

using Clock = std::chrono::steady_clock;

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

inline double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A new scratch directory under TMPDIR (else /tmp), so that a run can be
// pointed at the file system it is to measure; "" when it cannot be made.
inline std::string scratchDir() { return sovtest::makeScratchDir("sov-bench"); }

} // namespace bench
