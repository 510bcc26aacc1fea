// A scratch agent tree for fuzz targets of the stand-in: made once per
// process under TMPDIR (else /tmp), pointed at by SOV_STANDIN_ROOT, never
// the agent directory.
#pragma once

#include "tests/support/scratch_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <unistd.h>

namespace fuzz {

// Removed when the process ends.
struct ScratchTree {
    ScratchTree()
    {
        root = sovtest::makeScratchDir("sov-fuzz");
        if (root.empty())
            std::abort();
        ::setenv("SOV_STANDIN_ROOT", root.c_str(), 1);
    }
    ~ScratchTree()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    std::string root;
};

inline const std::string &scratchRoot()
{
    static const ScratchTree tree;
    return tree.root;
}

inline void writeScratch(const std::string &relative, std::string_view content)
{
    std::filesystem::path p = scratchRoot() + "/" + relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
}

inline std::string readScratch(const std::string &relative)
{
    std::ifstream f(scratchRoot() + "/" + relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void removeScratch(const std::string &relative)
{
    std::error_code ec;
    std::filesystem::remove_all(scratchRoot() + "/" + relative, ec);
}

} // namespace fuzz
