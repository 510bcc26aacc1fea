#include "standin/base/atomic.h"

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

} // namespace

bool writeAll(int fd, std::string_view content)
{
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

namespace {

// A temporary file beside a target, written and open until it is flushed.
struct Temporary {
    std::string path;
    int fd = -1;
};

// Writes content with its mode to a new temporary file beside path and
// starts its write-back; the file stays open for flushTemporary. An empty
// path on failure (nothing left behind).
Temporary writeTemporary(const std::string &path, std::string_view content, unsigned mode)
{
    Temporary t {path + std::string(kTemporaryMark) + std::string(kTemporaryRandom, 'X')};
    t.fd = ::mkstemp(t.path.data()); // mode 0600 until the fchmod
    if (t.fd < 0)
        return {};
    if (!writeAll(t.fd, content) || ::fchmod(t.fd, static_cast<mode_t>(mode)) != 0) {
        ::close(t.fd);
        ::unlink(t.path.c_str());
        return {};
    }
    // Write-back of every file of a set is started before the first is
    // waited for, so the device takes them together.
    ::sync_file_range(t.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    return t;
}

// Waits until the temporary's bytes are on the device and closes it.
bool flushTemporary(Temporary &t)
{
    bool ok = ::fdatasync(t.fd) == 0;
    if (::close(t.fd) != 0)
        ok = false;
    t.fd = -1;
    return ok;
}

} // namespace

bool flushDirectory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

std::string directoryOf(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

bool isTemporaryOf(std::string_view name, std::string_view stem, bool exact)
{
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

bool writeFilesAtomic(std::span<const FileWrite> files, void (*afterFirstRename)(), size_t *renamed)
{
    if (renamed != nullptr)
        *renamed = 0;
    std::vector<Temporary> temporaries;
    auto discard = [&temporaries](size_t from) {
        for (size_t i = from; i < temporaries.size(); ++i) {
            if (temporaries[i].fd >= 0)
                ::close(temporaries[i].fd);
            ::unlink(temporaries[i].path.c_str());
        }
    };
    for (const FileWrite &f : files) {
        Temporary tmp = writeTemporary(f.path, f.content, f.mode);
        if (tmp.path.empty()) {
            discard(0);
            return false;
        }
        temporaries.push_back(std::move(tmp));
    }
    bool flushed = true;
    for (Temporary &t : temporaries)
        flushed = flushTemporary(t) && flushed;
    if (!flushed) {
        discard(0);
        return false;
    }
    std::set<std::string> directories;
    for (size_t i = 0; i < files.size(); ++i) {
        if (::rename(temporaries[i].path.c_str(), files[i].path.c_str()) != 0) {
            discard(i);
            return false;
        }
        if (renamed != nullptr)
            *renamed = i + 1;
        directories.insert(directoryOf(files[i].path));
        if (i == 0 && afterFirstRename != nullptr)
            afterFirstRename();
    }
    bool ok = true;
    for (const std::string &dir : directories)
        ok = flushDirectory(dir) && ok;
    return ok;
}

namespace {

// A directory just made: its mode (mkdir's passes through the umask; the
// tree's does not) and its entry in the parent on the device, so that files
// flushed into it later are not lost with it.
bool settleNewDirectory(const std::string &path)
{
    return ::chmod(path.c_str(), static_cast<mode_t>(kDirectoryMode)) == 0 && flushDirectory(directoryOf(path));
}

} // namespace

bool makeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    // Most calls find the directory there, or only its last part missing:
    // try the whole path first, and its parent only when that is missing.
    if (::mkdir(path.c_str(), static_cast<mode_t>(kDirectoryMode)) == 0)
        return settleNewDirectory(path);
    if (errno == ENOENT) {
        const std::string parent = directoryOf(path);
        if (parent == path || parent == "." || !makeDirs(parent))
            return false;
        if (::mkdir(path.c_str(), static_cast<mode_t>(kDirectoryMode)) == 0)
            return settleNewDirectory(path);
    }
    if (errno != EEXIST)
        return false;
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace standin
