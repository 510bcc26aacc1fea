#include "util/output_file.h"

#include "util/write_all.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace outfile {

namespace {

// An open descriptor, closed when it goes.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    bool open() const { return fd_ >= 0; }
    // Closes it now: false (errno set) when the close reports an error.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// What a name that is not a regular file is, for the refusal.
const char *KindOf(mode_t mode)
{
    struct Kind {
        mode_t type;
        const char *name;
    };
    static constexpr Kind kKinds[] = {
        {S_IFIFO, "a FIFO"},      {S_IFCHR, "a character device"}, {S_IFBLK, "a block device"},
        {S_IFDIR, "a directory"}, {S_IFSOCK, "a socket"},          {S_IFLNK, "a symbolic link"},
    };
    for (const Kind &kind : kKinds)
        if ((mode & S_IFMT) == kind.type)
            return kind.name;
    return "a special file";
}

// A name for the new file beside the target: ".<name>.<six letters or
// digits>", the name cut so that the whole stays a valid file name.
std::string TemporaryName(std::string_view name, std::mt19937 &random)
{
    constexpr std::string_view kLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::string out = "." + std::string(name.substr(0, 200)) + ".";
    std::uniform_int_distribution<size_t> pick(0, kLetters.size() - 1);
    for (int i = 0; i < 6; ++i)
        out += kLetters[pick(random)];
    return out;
}

// SIGINT, SIGTERM, SIGHUP and SIGQUIT held while the new file is beside the
// target, so that none ends the program with it left there.
class HeldSignals {
public:
    HeldSignals()
    {
        ::sigemptyset(&held_);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::sigaddset(&held_, signal);
        ::pthread_sigmask(SIG_BLOCK, &held_, &before_);
    }
    ~HeldSignals() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
    HeldSignals(const HeldSignals &) = delete;
    HeldSignals &operator=(const HeldSignals &) = delete;

    // Whether one came that the caller did not hold itself: it acts once
    // the mask is put back.
    bool arrived() const
    {
        sigset_t pending;
        ::sigpending(&pending);
        for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            if (::sigismember(&pending, signal) == 1 && ::sigismember(&before_, signal) == 0)
                return true;
        return false;
    }

private:
    sigset_t held_ {};
    sigset_t before_ {};
};

Failure Failed(bool existed)
{
    return {false, std::string(std::strerror(errno)) + (existed ? "; left as it was" : "; not written")};
}

} // namespace

std::optional<Failure> Replace(const std::string &path, std::string_view content)
{
    const size_t slash = path.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        name = "."; // "dir/": the directory itself

    // Every step works on this directory, even if its path is changed
    // meanwhile.
    Descriptor dir(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir.open())
        return Failed(false);
    struct stat st {};
    bool existed = true;
    if (::fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno != ENOENT)
            return Failed(false);
        existed = false;
    } else if (!S_ISREG(st.st_mode)) {
        std::string text = std::string("is ") + KindOf(st.st_mode) + ", not a regular file; left as it is";
        if (S_ISLNK(st.st_mode))
            text += " (name the file it points to)";
        return Failure {true, text};
    }

    const HeldSignals held;
    std::mt19937 random(std::random_device {}());
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        temporary = TemporaryName(name, random);
        fd = ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    Descriptor file(fd);
    if (!file.open())
        return Failed(existed);
    // The umask may have taken bits away; the file is its writer's alone.
    bool ok =
        ::fchmod(file.get(), 0600) == 0 && writeall::writeAll(file.get(), content) && ::fdatasync(file.get()) == 0;
    int error = errno;
    if (!file.close() && ok) {
        ok = false;
        error = errno;
    }
    // Interrupted: the old file stays, and the signal acts once this
    // returns.
    if (ok && held.arrived()) {
        ok = false;
        error = EINTR;
    }
    if (ok && ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        errno = error;
        return Failed(existed);
    }
    if (::fsync(dir.get()) != 0)
        return Failure {false, std::string("written, but its directory could not be flushed (") + std::strerror(errno) +
                                   "): the new file may not outlive a crash"};
    return std::nullopt;
}

} // namespace outfile
