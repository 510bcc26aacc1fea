/*
 * Replaces files by writing the new bytes to a temporary file in the target's own directory,
 * flushing it and renaming it over the target, so a reader that opens the path gets either the old
 * bytes or the new ones. A single write is a set of one. For a set, every temporary file is
 * complete and flushed before the first rename, so a failure while writing leaves all targets
 * untouched. Directories are flushed last, which makes the renames themselves durable. The same
 * naming scheme lets leftovers of a stopped writer be recognised.
 */
#include "atomic.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace standin {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";
constexpr size_t kTemporaryRandom = 6; // mkstemp's XXXXXX

bool writeAll(int fd, std::string_view content)
{
    // write may take only part of the bytes: of 10 with 4 taken, p moves on by 4 and left becomes
    // 6. Empty content succeeds without a call.
    const char *p = content.data();
    size_t left = content.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Writes content with its mode to a new temporary file beside path and
// flushes it; its name, or "" on failure (nothing left behind).
std::string writeTemporary(const std::string &path, std::string_view content, unsigned mode)
{
    // mkstemp overwrites the six X in place, so tmpl afterwards holds the real name. Staying in
    // the target's directory keeps the later rename within one file system.
    std::string tmpl = path + std::string(kTemporaryMark) + std::string(kTemporaryRandom, 'X');
    int fd = ::mkstemp(tmpl.data()); // mode 0600 until the fchmod
    if (fd < 0)
        return "";
    bool ok = writeAll(fd, content) && ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && ::fdatasync(fd) == 0;
    // close can report a write error that came late, so its result counts too.
    if (::close(fd) != 0)
        ok = false;
    if (!ok) {
        ::unlink(tmpl.c_str());
        return "";
    }
    return tmpl;
}

bool flushDirectory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace

std::string directoryOf(const std::string &path)
{
    // "a" gives ".", "/a" gives "/", and "/x/a" gives "/x".
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool isTemporaryOf(std::string_view name, std::string_view stem, bool exact)
{
    // The tail is 4 + 6 = 10 characters, so with the stem "a.conf" an exact match has 16, as in
    // "a.conf.tmpAb12Cd".
    const size_t tail = kTemporaryMark.size() + kTemporaryRandom;
    if (!name.starts_with(stem) || name.size() < stem.size() + tail || (exact && name.size() != stem.size() + tail))
        return false;
    std::string_view end = name.substr(name.size() - tail);
    if (!end.starts_with(kTemporaryMark))
        return false;
    for (char c : end.substr(kTemporaryMark.size()))
        if (!std::isalnum(static_cast<unsigned char>(c)))
            return false;
    return true;
}

bool writeFileAtomic(const std::string &path, std::string_view content, unsigned mode)
{
    const FileWrite one {path, std::string(content), mode};
    return writeFilesAtomic(std::span(&one, 1));
}

bool writeFilesAtomic(std::span<const FileWrite> files, void (*afterFirstRename)())
{
    std::vector<std::string> temporaries;
    auto discard = [&temporaries](size_t from) {
        for (size_t i = from; i < temporaries.size(); ++i)
            ::unlink(temporaries[i].c_str());
    };
    for (const FileWrite &f : files) {
        std::string tmp = writeTemporary(f.path, f.content, f.mode);
        if (tmp.empty()) {
            discard(0);
            return false;
        }
        temporaries.push_back(std::move(tmp));
    }
    std::set<std::string> directories;
    for (size_t i = 0; i < files.size(); ++i) {
        if (::rename(temporaries[i].c_str(), files[i].path.c_str()) != 0) {
            // Temporaries before i have already become their targets; only i and the later ones
            // still exist under their temporary names.
            discard(i);
            return false;
        }
        directories.insert(directoryOf(files[i].path));
        if (i == 0 && afterFirstRename != nullptr)
            afterFirstRename();
    }
    bool ok = true;
    // flushDirectory stands first in the condition so that the remaining directories are still
    // flushed after one fails.
    for (const std::string &dir : directories)
        ok = flushDirectory(dir) && ok;
    return ok;
}

bool makeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    size_t pos = 0;
    while (pos <= path.size()) {
        // For "/a/b" cur is "" (skipped), then "/a", then "/a/b"; pos then lies past the end and
        // the loop stops.
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        std::string cur = path.substr(0, next);
        pos = next + 1;
        if (cur.empty())
            continue;
        if (::mkdir(cur.c_str(), static_cast<mode_t>(kDirectoryMode)) == 0) {
            // mkdir's mode passes through the umask; the tree's does not.
            if (::chmod(cur.c_str(), static_cast<mode_t>(kDirectoryMode)) != 0)
                return false;
        } else if (errno != EEXIST) {
            return false;
        }
    }
    // EEXIST is also what mkdir reports for a plain file of that name, so success needs this check
    // that the whole path is a directory.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace standin
