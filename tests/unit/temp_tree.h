// A scratch agent tree for in-process tests of the stand-in libraries and of
// the code that calls them. The stand-in follows SOV_STANDIN_ROOT.
#pragma once

#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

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

    void write(const std::string &rel, const std::string &content) const
    {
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

private:
    std::string root_;
};
