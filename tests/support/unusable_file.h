// Files a program must not read as its own: put in place of one of the tree's
// files, each is refused at once (a FIFO without a writer would hold a
// blocking open for ever, a huge sparse file would be read into memory).
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace sovtest {

enum class Unusable { Missing, Fifo, Directory, Huge };

struct UnusableCase {
    const char *name;
    Unusable kind;
};

inline const std::vector<UnusableCase> kUnusableFiles = {
    {"missing", Unusable::Missing},
    {"a FIFO", Unusable::Fifo},
    {"a directory", Unusable::Directory},
    {"a 600 MiB sparse file", Unusable::Huge},
};

// Replaces the file at path (a path on the host, such as Sandbox::path) with
// one of the kind. False when it could not be made.
inline bool makeUnusable(const std::string &path, Unusable kind)
{
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    switch (kind) {
    case Unusable::Missing:
        return !std::filesystem::exists(path);
    case Unusable::Fifo:
        return ::mkfifo(path.c_str(), 0644) == 0;
    case Unusable::Directory:
        return std::filesystem::create_directory(path, ec);
    case Unusable::Huge: {
        // Sparse: its size without its blocks, as truncate(1) makes it.
        std::FILE *f = std::fopen(path.c_str(), "w");
        if (f == nullptr)
            return false;
        std::fclose(f);
        std::filesystem::resize_file(path, 600ull << 20, ec);
        return !ec;
    }
    }
    return false;
}

} // namespace sovtest
