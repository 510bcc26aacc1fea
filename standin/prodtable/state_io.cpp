// The state file of the product libraries: its lock, reading and writing it
// whole, and the process's parsed copy of it.
//
// A tool such as sovprodreg makes several calls per product, and each call
// used to read and parse the whole file. The parsed state is now kept while
// the file stays the same: each operation still takes the lock, and under it
// compares the file's device, inode, size and modification time (in
// nanoseconds) with those of the file it parsed. Every writer replaces the
// file by a rename (a new inode), and a hand edit changes the time. A copy
// of a file whose time the clock had not yet passed when it was read (it was
// written in that very tick) is not trusted on these alone, as a second
// write in the tick could leave the same size and time behind: the file is
// read again and compared byte for byte with the text the copy came from,
// which is still much cheaper than parsing it (a process reads right after
// its own writes).
#include "standin/prodtable/store.h"

#include "standin/base/tree.h"

#include <atomic>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <sys/stat.h>

namespace prodstore {

namespace {

// Which file a state was read from.
struct FileStamp {
    std::string path;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t size = 0;
    int64_t modifiedNs = 0;
    bool operator==(const FileStamp &) const = default;
};

std::optional<FileStamp> stampOf(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return std::nullopt;
    return FileStamp {path, static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                      static_cast<int64_t>(info.st_size),
                      static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

// True when the clock the kernel stamps files with has moved past the time:
// any later write of the file gets a later time.
bool settled(int64_t modifiedNs)
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return modifiedNs < static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct Cache {
    FileStamp stamp;
    bool trusted = false; // the clock had passed the file's time
    std::shared_ptr<State> state;
    std::shared_ptr<const std::string> text; // the file's text it came from
};

std::mutex g_cacheMutex;
Cache g_cache;
std::atomic<size_t> g_parses {0};

// Keeps state as the process's copy of the file, when the file was the same
// before and after it was read.
void remember(const std::optional<FileStamp> &before, const std::optional<FileStamp> &after,
              std::shared_ptr<State> state, std::shared_ptr<const std::string> text)
{
    std::lock_guard guard(g_cacheMutex);
    if (!before || !after || !(*before == *after)) {
        g_cache = {};
        return;
    }
    g_cache = {*after, settled(after->modifiedNs), std::move(state), std::move(text)};
}

// The process's copy when the file looks as it did when the copy was made;
// trusted tells whether that alone settles it.
Cache remembered(const std::optional<FileStamp> &now)
{
    std::lock_guard guard(g_cacheMutex);
    if (now && g_cache.state && g_cache.stamp == *now)
        return g_cache;
    return {};
}

} // namespace

std::string statePath() { return standin::treePath("standin/products/state"); }

size_t stateParses() { return g_parses.load(); }

std::optional<StateLock> StateLock::take(Access access, const standin::Log &log, const char *operation)
{
    auto lock = standin::lockFileArea(standin::treePath("standin/products/state.lock"), statePath(),
                                      access == Access::Write ? standin::Access::Exclusive : standin::Access::Shared,
                                      [&](const std::string &message, bool failed) {
                                          const std::string line = std::string(operation) + ": " + message;
                                          if (failed)
                                              log.sysfail(__LINE__, line);
                                          else
                                              log.info(__LINE__, line);
                                      });
    if (!lock)
        return std::nullopt;
    return StateLock(std::move(*lock));
}

State &Locked::change()
{
    if (access_ != Access::Write)
        throw std::logic_error("the product state is changed under a read lock");
    {
        std::lock_guard guard(g_cacheMutex);
        if (g_cache.state == state_)
            g_cache = {};
    }
    if (state_.use_count() > 1)
        state_ = std::make_shared<State>(*state_);
    return *state_;
}

std::optional<Locked> load(const standin::Log &log, const char *operation, Access access)
{
    auto lock = StateLock::take(access, log, operation);
    if (!lock)
        return std::nullopt;
    // Tests make an operation throw here, to see that no exception leaves it.
    if (standin::faultRequested(std::string(operation) + ":throw"))
        throw std::runtime_error("standin/faults makes reading the product state throw");
    const std::string path = statePath();
    const auto before = stampOf(path);
    Cache copy = remembered(before);
    if (copy.state && copy.trusted)
        return Locked(std::move(*lock), access, std::move(copy.state));
    standin::ReadResult read = standin::readBounded(path, kStateCap);
    if (read.error == standin::ReadError::Missing)
        return Locked(std::move(*lock), access, std::make_shared<State>());
    if (!read.text) {
        log.sysfail(__LINE__, std::string(operation) + ": cannot read " + path + ": " + read.reason());
        return std::nullopt;
    }
    auto text = std::make_shared<const std::string>(std::move(*read.text));
    std::shared_ptr<State> state;
    if (copy.state && *copy.text == *text) {
        state = std::move(copy.state);
    } else {
        ++g_parses;
        std::string error;
        auto parsed = parseState(*text, error);
        if (!parsed) {
            log.config(__LINE__, std::string(operation) + ": " + path + " " + error);
            return std::nullopt;
        }
        state = std::make_shared<State>(std::move(*parsed));
    }
    remember(before, stampOf(path), state, std::move(text));
    return Locked(std::move(*lock), access, std::move(state));
}

std::optional<Locked> open(const standin::Log &log, const char *operation, Access access)
{
    if (faulted(log, operation))
        return std::nullopt;
    return load(log, operation, access);
}

bool save(Locked &locked, const standin::Log &log, const char *operation)
{
    const State &st = locked.change();
    const std::string path = statePath();
    auto text = std::make_shared<const std::string>(format(st));
    if (!standin::makeDirs(standin::treePath("standin/products")) || !standin::writeFileAtomic(path, *text)) {
        log.sysfail(__LINE__, std::string(operation) + ": cannot write " + path);
        return false;
    }
    const auto written = stampOf(path);
    remember(written, written, locked.state_, std::move(text));
    return true;
}

} // namespace prodstore
