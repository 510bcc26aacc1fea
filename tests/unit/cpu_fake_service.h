// A fake CPU settings service for tests linked with --wrap=PutCycletoReg,
// --wrap=TestInputCpuParameter and --wrap=PutCpuThreshold: it records every
// call in g_calls and answers as each test chooses. Include it in one source
// file of a test program.
#pragma once

#include "agentlib/cpu_settings.h"

#include <map>
#include <string>
#include <vector>

namespace {

std::vector<std::string> g_calls;
std::map<int32_t, int> g_rejectBits; // TestInputCpuParameter's answer, by fatal report value
std::map<int, int> g_putResult;      // PutCpuThreshold's answer by row; 1 when not listed

std::string describe(const SOV_CPU_THRESHOLD &t)
{
    return std::to_string(t.enable) + " " + std::to_string(t.fatalReport) + " " + std::to_string(t.fatalReset) + " " +
           std::to_string(t.warningReport) + " " + std::to_string(t.warningReset);
}

} // namespace

extern "C" int __wrap_PutCycletoReg(const SOV_CPU_CYCLE *cycle)
{
    g_calls.push_back("cycle " + std::to_string(cycle->sampling) + " " + std::to_string(cycle->period));
    return 1;
}

extern "C" int __wrap_TestInputCpuParameter(const SOV_CPU_THRESHOLD *t)
{
    g_calls.push_back("test " + describe(*t));
    auto it = g_rejectBits.find(t->fatalReport);
    return it == g_rejectBits.end() ? 0 : it->second;
}

extern "C" int __wrap_PutCpuThreshold(int row, const SOV_CPU_THRESHOLD *t)
{
    g_calls.push_back("put " + std::to_string(row) + ": " + describe(*t));
    auto it = g_putResult.find(row);
    return it == g_putResult.end() ? 1 : it->second;
}
