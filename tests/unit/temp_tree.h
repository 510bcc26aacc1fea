// A scratch agent tree for in-process tests of the stand-in libraries and of
// the code that calls them. The stand-in follows SOV_STANDIN_ROOT.
#pragma once

#include "tests/support/fault_list.h"
#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

class TempTree {
public:
    TempTree()
    {
        root_ = sovtest::makeScratchDir("sov-unit");
        if (root_.empty())
            throw std::runtime_error("mkdtemp failed");
        ::setenv("SOV_STANDIN_ROOT", root_.c_str(), 1);
    }
    ~TempTree()
    {
        ::unsetenv("SOV_STANDIN_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(root_, ec);
    }
    TempTree(const TempTree &) = delete;
    TempTree &operator=(const TempTree &) = delete;

    const std::string &root() const { return root_; }
    std::string path(const std::string &rel) const { return root_ + "/" + rel; }

    // A fault list (standin/faults) naming a fault the stand-in does not
    // know is refused (std::invalid_argument), so the test fails.
    void write(const std::string &rel, const std::string &content) const
    {
        if (rel == sovtest::kFaultList)
            sovtest::requireKnownFaults(content);
        std::filesystem::path p = path(rel);
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary | std::ios::trunc) << content;
    }
    std::string read(const std::string &rel) const
    {
        std::ifstream f(path(rel), std::ios::binary);
        std::ostringstream ss;
        ss << f.rdbuf();
        return ss.str();
    }
    std::string log() const { return read("log/SOVagent.log"); }

    // Has the stand-in log every call of its watched operations, and gives
    // these further fault lines (standin/README.md, "Making a service fail").
    void watchCalls(const std::string &faults = "") const { write("standin/faults", "standin:log-calls\n" + faults); }

    // The calls logged since the last takeCalls, in order, as
    // "<operation>(<arguments>)".
    std::vector<std::string> takeCalls()
    {
        const std::string text = log();
        std::vector<std::string> calls;
        for (size_t at = taken_; at < text.size();) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            const std::string_view line(text.data() + at, end - at);
            const size_t source = line.find(" calls:");
            const size_t call = source == std::string_view::npos ? source : line.find(' ', source + 1);
            if (call != std::string_view::npos)
                calls.emplace_back(line.substr(call + 1));
            at = end + 1;
        }
        taken_ = text.size();
        return calls;
    }

private:
    std::string root_;
    size_t taken_ = 0; // how much of the log takeCalls has read
};
