#include "settings/store_lock.h"

#include "agentlib/hostbase.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {

namespace {

constexpr mode_t kLockMode = 0644;
constexpr mode_t kRunMode = 0755;

// The process's one hold: the lock file's descriptor and how many holds
// share it.
int g_fd = -1;
int g_depth = 0;

std::string AgentDir()
{
    char root[4096] = {};
    GetSovRootPath(root, sizeof root);
    return root;
}

} // namespace

std::string StoreLockPath() { return AgentDir() + "/run/sovsettings.lock"; }

std::optional<StoreLock> StoreLock::Take(std::string &why)
{
    if (g_depth > 0) {
        ++g_depth;
        return StoreLock();
    }
    const std::string path = StoreLockPath();
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockMode);
    if (fd < 0 && errno == ENOENT) {
        // A tree without run/ yet (the core service makes it when it starts).
        const std::string run = AgentDir() + "/run";
        if (::mkdir(run.c_str(), kRunMode) == 0)
            ::chmod(run.c_str(), kRunMode);
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockMode);
    }
    if (fd < 0) {
        why = "cannot open " + path + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + " is not a regular file";
        ::close(fd);
        return std::nullopt;
    }
    if ((st.st_mode & 07777) != kLockMode)
        ::fchmod(fd, kLockMode);
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (rc != 0) {
        why = "cannot lock " + path + ": " + std::strerror(errno);
        ::close(fd);
        return std::nullopt;
    }
    g_fd = fd;
    g_depth = 1;
    return StoreLock();
}

StoreLock::~StoreLock()
{
    if (!held_ || --g_depth > 0)
        return;
    ::close(g_fd); // releases the lock
    g_fd = -1;
}

StoreHold::StoreHold() : lock_(StoreLock::Take(why_))
{
    if (!lock_)
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "settings", __LINE__, "settings stored without the lock: %s",
               why_.c_str());
}

} // namespace settings
