#include "standin/base/atomic.h"

#include "standin/base/tree.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace standin {

namespace {

constexpr std::string_view kTemporaryMark = ".tmp";
constexpr size_t kTemporaryRandom = 6; // mkstemp's XXXXXX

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

// Test-only faults (standin/faults): a flush fails as a failing device's
// would (EIO), of the new files' bytes or of their directories.
constexpr std::string_view kFailFileFlush = "standin:fail-file-flush";
constexpr std::string_view kFailDirectoryFlush = "standin:fail-directory-flush";

// Flushes each descriptor: its data (fdatasync, a file's bytes) or all of
// it (fsync, a directory's entries). False when any fails (each is still
// tried), and always while the test fault of its kind is listed.
bool flushEach(std::span<const int> fds, bool dataOnly, const Spread &spread = {})
{
    if (!fds.empty() && faultRequested(dataOnly ? kFailFileFlush : kFailDirectoryFlush))
        return false;
    std::atomic<bool> ok {true};
    spreadOver(spread, fds.size(), [&](size_t i) {
        if ((dataOnly ? ::fdatasync(fds[i]) : ::fsync(fds[i])) != 0)
            ok = false;
    });
    return ok;
}

} // namespace

void spreadOver(const Spread &spread, size_t count, const std::function<void(size_t)> &work)
{
    if (spread && count > 1)
        return spread(count, work);
    for (size_t i = 0; i < count; ++i)
        work(i);
}

bool flushDirectory(const std::string &dir)
{
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool ok = flushEach(std::span(&fd, 1), false);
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

bool writeFilesAtomic(std::span<const FileWrite> files, const ReplaceSteps &steps, size_t *renamed)
{
    if (renamed != nullptr)
        *renamed = 0;
    std::vector<Temporary> temporaries;
    auto discard = [&temporaries](size_t from) {
        for (size_t i = from; i < temporaries.size(); ++i) {
            if (temporaries[i].fd >= 0)
                ::close(temporaries[i].fd);
            if (!temporaries[i].path.empty())
                ::unlink(temporaries[i].path.c_str());
        }
    };
    temporaries.resize(files.size());
    std::atomic<bool> written {true};
    spreadOver(steps.spread, files.size(), [&](size_t i) {
        temporaries[i] = writeTemporary(files[i].path, files[i].content, files[i].mode);
        if (temporaries[i].path.empty())
            written = false;
    });
    if (!written) {
        discard(0);
        return false;
    }
    // Every file's bytes (and the caller's file) in one pass of flushes.
    std::vector<int> fds;
    for (const Temporary &t : temporaries)
        fds.push_back(t.fd);
    if (steps.flushWithFiles >= 0)
        fds.push_back(steps.flushWithFiles);
    bool flushed = flushEach(fds, true, steps.spread);
    for (Temporary &t : temporaries) {
        if (::close(t.fd) != 0)
            flushed = false;
        t.fd = -1;
    }
    if (!flushed) {
        discard(0);
        return false;
    }
    if (steps.beforeFirstRename != nullptr)
        steps.beforeFirstRename();
    std::set<std::string> directories(steps.directories.begin(), steps.directories.end());
    for (const FileWrite &f : files)
        directories.insert(directoryOf(f.path));
    // The first file alone (a test stop after it leaves the record half
    // replaced), then the others at once.
    std::vector<char> moved(files.size(), 0);
    auto move = [&](size_t i) { moved[i] = ::rename(temporaries[i].path.c_str(), files[i].path.c_str()) == 0; };
    if (!files.empty())
        move(0);
    if (!files.empty() && moved[0]) {
        if (steps.afterFirstRename != nullptr)
            steps.afterFirstRename();
        spreadOver(steps.spread, files.size() - 1, [&](size_t i) { move(i + 1); });
    }
    const size_t whole = static_cast<size_t>(std::find(moved.begin(), moved.end(), 0) - moved.begin());
    if (renamed != nullptr)
        *renamed = whole;
    if (whole < files.size()) {
        for (size_t i = whole; i < files.size(); ++i)
            if (!moved[i])
                ::unlink(temporaries[i].path.c_str());
        return false;
    }
    // Then every directory's entries in one pass.
    bool ok = true;
    std::vector<int> dirFds;
    for (const std::string &dir : directories) {
        int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            ok = false;
        else
            dirFds.push_back(fd);
    }
    ok = flushEach(dirFds, false, steps.spread) && ok;
    for (int fd : dirFds)
        ::close(fd);
    return ok;
}

namespace {

// Directories this process made whose entries are not yet on the device. A
// thread that finds one there (EEXIST) while the thread that made it is
// still flushing its parent flushes the parent itself, rather than go on
// and write into a directory that a crash could lose. The mutex is held
// around each mkdir, so a directory is listed before another thread can
// find it.
std::mutex g_newDirsMutex;
std::multiset<std::string> g_newDirs;

// mkdir of one directory, listed while its entry is not yet flushed.
bool makeOne(const std::string &path)
{
    std::lock_guard guard(g_newDirsMutex);
    if (::mkdir(path.c_str(), static_cast<mode_t>(kDirectoryMode)) != 0)
        return false;
    g_newDirs.insert(path);
    return true;
}

// Whether another thread of this process made path and has not flushed its
// entry yet.
bool madeUnflushed(const std::string &path)
{
    std::lock_guard guard(g_newDirsMutex);
    return g_newDirs.count(path) != 0;
}

// A directory just made: its mode (mkdir's passes through the umask; the
// tree's does not) and its entry in the parent on the device, so that files
// flushed into it later are not lost with it.
bool settleNewDirectory(const std::string &path, std::vector<std::string> *unflushed)
{
    bool ok = ::chmod(path.c_str(), static_cast<mode_t>(kDirectoryMode)) == 0;
    if (ok && unflushed == nullptr)
        ok = flushDirectory(directoryOf(path));
    else if (ok)
        unflushed->push_back(directoryOf(path));
    std::lock_guard guard(g_newDirsMutex);
    g_newDirs.erase(g_newDirs.find(path));
    return ok;
}

// A directory found there: on the device already, unless another thread
// made it and is still flushing its entry.
bool settleFoundDirectory(const std::string &path, std::vector<std::string> *unflushed)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (!madeUnflushed(path))
        return true;
    if (unflushed == nullptr)
        return flushDirectory(directoryOf(path));
    unflushed->push_back(directoryOf(path));
    return true;
}

} // namespace

bool makeDirs(const std::string &path, std::vector<std::string> *unflushed)
{
    if (path.empty())
        return false;
    // Most calls find the directory there, or only its last part missing:
    // try the whole path first, and its parent only when that is missing.
    if (makeOne(path))
        return settleNewDirectory(path, unflushed);
    if (errno == ENOENT) {
        const std::string parent = directoryOf(path);
        if (parent == path || parent == "." || !makeDirs(parent, unflushed))
            return false;
        if (makeOne(path))
            return settleNewDirectory(path, unflushed);
    }
    return errno == EEXIST && settleFoundDirectory(path, unflushed);
}

} // namespace standin
