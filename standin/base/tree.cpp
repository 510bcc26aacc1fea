#include "standin/base/tree.h"

#include "standin/base/text.h"

#include "generated/sov_config.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace standin {

std::string agentDir()
{
    const char *over = std::getenv("SOV_STANDIN_ROOT");
    if (over != nullptr && over[0] != '\0')
        return over;
    return SOV_AGENT_DIR;
}

std::string treePath(std::string_view relative)
{
    std::string p = agentDir();
    p += '/';
    p += relative;
    return p;
}

namespace {

std::string_view reasonText(ReadError error)
{
    switch (error) {
    case ReadError::None:
        return "read";
    case ReadError::Missing:
        return "no such file";
    case ReadError::NotRegular:
        return "not a regular file";
    case ReadError::TooLarge:
        return "too large";
    case ReadError::Failed:
        break;
    }
    return "cannot be read";
}

// Closes the descriptor on every way out.
struct Fd {
    int fd;
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

std::string ReadResult::reason() const
{
    std::string out(reasonText(error));
    if (error == ReadError::TooLarge)
        out = "larger than " + std::to_string(cap) + " bytes";
    else if (error == ReadError::Failed && err != 0)
        out += std::string(" (") + std::strerror(err) + ")";
    return out;
}

ReadResult readBounded(const std::string &path, size_t cap, Links links)
{
    ReadResult r;
    r.cap = cap;
    auto fail = [&r](ReadError e, int err) {
        r.error = e;
        r.err = err;
        return r;
    };
    // Looked at before it is opened: a device is never opened (opening a
    // watchdog arms it), whatever a link in the path points at.
    struct stat st {};
    int rc = links == Links::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (rc != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return fail(ReadError::NotRegular, 0);
    // Non-blocking, so a FIFO put in its place since never holds the open.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd fd {::open(path.c_str(), flags)};
    if (fd.fd < 0)
        return fail(errno == ENOENT  ? ReadError::Missing
                    : errno == ELOOP ? ReadError::NotRegular
                                     : ReadError::Failed,
                    errno);
    if (::fstat(fd.fd, &st) != 0)
        return fail(ReadError::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return fail(ReadError::NotRegular, 0);
    // /proc and /sys files report size 0: the read below is bounded anyway.
    if (static_cast<unsigned long long>(st.st_size) > cap)
        return fail(ReadError::TooLarge, 0);
    std::string out;
    char buf[8192];
    // Never more than cap + 1 bytes, even from a file that grows meanwhile.
    while (out.size() <= cap) {
        size_t want = std::min(sizeof buf, cap + 1 - out.size());
        ssize_t n = ::read(fd.fd, buf, want);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(ReadError::Failed, errno);
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    if (out.size() > cap)
        return fail(ReadError::TooLarge, 0);
    r.text = std::move(out);
    return r;
}

std::optional<std::string> readFile(const std::string &path, size_t cap, Links links)
{
    return readBounded(path, cap, links).text;
}

std::optional<std::string> readFile(const std::string &path) { return readFile(path, kDefaultReadCap); }

int openFifo(const std::string &path, int flags)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode))
        return -1;
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace standin
