// What a tree leaves open to others, for the tests of modes under any umask.
#pragma once

#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace sovtest {

// Every file and directory below root (links aside) that its group or
// others may write, one path a line; "" when there is none.
inline std::string writableByOthers(const std::string &root)
{
    std::string found;
    for (const auto &entry : std::filesystem::recursive_directory_iterator(root)) {
        struct stat st {};
        if (::lstat(entry.path().c_str(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
            found += entry.path().string() + "\n";
    }
    return found;
}

} // namespace sovtest
