// The CPU settings service as the CPU tests watch and steer it: the stand-in
// in a scratch tree, its call log read back in the tests' own words, and the
// fault lines that choose a judge's bits or a row's store result.
#pragma once

#include "agentlib/cpu_settings.h"
#include "tests/unit/temp_tree.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

// A record as the call log writes it: enable, fatal report, fatal reset,
// warning report, warning reset.
std::string describe(const SOV_CPU_THRESHOLD &t)
{
    return std::to_string(t.enable) + " " + std::to_string(t.fatalReport) + " " + std::to_string(t.fatalReset) + " " +
           std::to_string(t.warningReport) + " " + std::to_string(t.warningReset);
}

// The CPU service calls logged since the last look: "read", "get <row>",
// "cycle <sampling> <period>", "test <record>" and "put <row>: <record>".
std::vector<std::string> cpuCalls(TempTree &tree)
{
    const std::pair<std::string, std::string> words[] = {
        {"GetCpuDataFromRegistry(", "read"}, {"GetCpuThreshold(", "get "}, {"PutCycletoReg(", "cycle "},
        {"TestInputCpuParameter(", "test "}, {"PutCpuThreshold(", "put "},
    };
    std::vector<std::string> out;
    for (const std::string &call : tree.takeCalls()) {
        std::string described = call;
        for (const auto &[operation, word] : words)
            if (call.rfind(operation, 0) == 0) {
                described = word + call.substr(operation.size(), call.size() - operation.size() - 1);
                break;
            }
        // "put 2, 1 90 80 70 60" reads "put 2: 1 90 80 70 60".
        if (const size_t comma = described.find(','); described.rfind("put ", 0) == 0 && comma != std::string::npos)
            described.replace(comma, 1, ":");
        out.push_back(described);
    }
    return out;
}

// The calls of a write pass as the tests write them: the rows' stores that
// end it are made at once, so they are logged in any order; that trailing
// run of "put" calls is put in row order. A store made before a judgement
// stays where it was and so still shows.
std::vector<std::string> inRowOrder(std::vector<std::string> calls)
{
    auto first = calls.end();
    while (first != calls.begin() && std::prev(first)->rfind("put ", 0) == 0)
        --first;
    auto row = [](const std::string &put) { return std::stoi(put.substr(4)); };
    std::stable_sort(first, calls.end(), [&](const std::string &a, const std::string &b) { return row(a) < row(b); });
    return calls;
}

// Fault lines: the judge answers bits for the record given (as describe
// writes it), and a row's store answers its result.
std::string cpuAnswers(const std::map<std::string, int> &rejectBits, const std::map<int, int> &putResult)
{
    std::string faults;
    for (const auto &[record, bits] : rejectBits)
        faults += "TestInputCpuParameter(" + record + "):" + std::to_string(bits) + "\n";
    for (const auto &[row, result] : putResult)
        faults += "PutCpuThreshold(" + std::to_string(row) + ", ...):" + std::to_string(result) + "\n";
    return faults;
}

} // namespace
