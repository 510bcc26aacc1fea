// What an agent tree holds, to tell what a run changed in it.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

namespace sovtest {

// Everything below root: path -> kind and content (a file's as size and
// hash, so that a difference prints short) or link target. Paths for which
// skip answers true are left out.
inline std::map<std::string, std::string> snapshot(const std::string &root,
                                                   const std::function<bool(const std::string &)> &skip = {})
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    const fs::path base = root;
    for (const fs::directory_entry &e : fs::recursive_directory_iterator(base)) {
        const std::string rel = fs::relative(e.path(), base).string();
        if (skip && skip(rel))
            continue;
        if (e.is_symlink()) {
            out[rel] = "link " + fs::read_symlink(e.path()).string();
        } else if (e.is_directory()) {
            out[rel] = "directory";
        } else if (e.is_regular_file()) {
            std::ifstream f(e.path(), std::ios::binary);
            std::ostringstream ss;
            ss << f.rdbuf();
            const std::string content = ss.str();
            out[rel] = "file of " + std::to_string(content.size()) + " bytes, hash " +
                       std::to_string(std::hash<std::string> {}(content));
        } else {
            out[rel] = "other";
        }
    }
    return out;
}

// The paths that differ between two snapshots, with how.
inline std::string changes(const std::map<std::string, std::string> &before,
                           const std::map<std::string, std::string> &after)
{
    std::string out;
    for (const auto &[path, what] : after) {
        auto it = before.find(path);
        if (it == before.end())
            out += "new " + path + "\n";
        else if (it->second != what)
            out += "changed " + path + "\n";
    }
    for (const auto &[path, what] : before)
        if (!after.contains(path))
            out += "gone " + path + "\n";
    return out;
}

} // namespace sovtest
