#include "util/bounded_read.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace boundedread {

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
    int release() { return std::exchange(fd, -1); }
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

int openBounded(const std::string &path, size_t cap, Links links, ReadResult &r)
{
    r.cap = cap;
    auto fail = [&r](ReadError e, int err) {
        r.error = e;
        r.err = err;
        return -1;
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
    // /proc and /sys files report size 0: the read is bounded anyway.
    if (static_cast<unsigned long long>(st.st_size) > cap)
        return fail(ReadError::TooLarge, 0);
    return fd.release();
}

ReadResult readBounded(const std::string &path, size_t cap, Links links)
{
    ReadResult r;
    Fd fd {openBounded(path, cap, links, r)};
    if (fd.fd < 0)
        return r;
    auto fail = [&r](ReadError e, int err) {
        r.error = e;
        r.err = err;
        return r;
    };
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

} // namespace boundedread
