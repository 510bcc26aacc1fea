// The state file of the product libraries: its lock, and reading and
// writing it whole.
#include "store.h"

#include "tree.h"

#include <cerrno>
#include <sys/stat.h>

namespace prodstore {

// Reads and writes the state file as a whole, under a lock on a separate file. open first honours
// a requested fault, then load takes the lock, reads and parses; the Locked it returns keeps the
// lock for as long as the caller keeps the state. save takes no lock itself, so it has to be
// called while a Locked opened for writing is still alive.
std::string statePath() { return standin::treePath("standin/products/state"); }

std::optional<StateLock> StateLock::take(Access access, const char *source, const char *operation)
{
    // Messages from locking are logged under the caller's operation name, with the system failure
    // flag added when failed is set.
    auto lock = standin::lockFileArea(standin::treePath("standin/products/state.lock"), statePath(),
                                      access == Access::Write ? standin::Access::Exclusive : standin::Access::Shared,
                                      [&](const std::string &message, bool failed) {
                                          SovLog(g_debug_flag | (failed ? SOV_LOG_SYSFAIL : 0), source, __LINE__,
                                                 "%s: %s", operation, message.c_str());
                                      });
    if (!lock)
        return std::nullopt;
    return StateLock(std::move(*lock));
}

std::optional<Locked> load(const char *source, const char *operation, Access access)
{
    auto lock = StateLock::take(access, source, operation);
    if (!lock)
        return std::nullopt;
    const std::string path = statePath();
    struct stat fileInfo {};
    // A file that doesn't exist yet counts as an empty state. Other stat errors fall through to
    // the read, which reports them.
    if (::stat(path.c_str(), &fileInfo) != 0 && errno == ENOENT)
        return Locked {State {}, std::move(*lock)};
    auto text = standin::readFile(path);
    if (!text) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot read %s", operation, path.c_str());
        return std::nullopt;
    }
    std::string error;
    // One bad record fails the whole load, so a partly understood state can't be saved over the
    // file.
    auto st = parseState(*text, error);
    if (!st) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, source, __LINE__, "%s: %s %s", operation, path.c_str(), error.c_str());
        return std::nullopt;
    }
    return Locked {std::move(*st), std::move(*lock)};
}

std::optional<Locked> open(const char *source, const char *operation, Access access)
{
    if (faulted(source, operation))
        return std::nullopt;
    return load(source, operation, access);
}

bool save(const State &st, const char *source, const char *operation)
{
    const std::string path = statePath();
    if (!standin::makeDirs(standin::treePath("standin/products")) || !standin::writeFileAtomic(path, format(st))) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, source, __LINE__, "%s: cannot write %s", operation, path.c_str());
        return false;
    }
    return true;
}

} // namespace prodstore
