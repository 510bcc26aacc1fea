#include "tree.h"

#include "text.h"

#include "sov_config.h"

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
    // An empty variable counts as unset; otherwise treePath would build paths from the filesystem
    // root.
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
    // Replaces the general wording, since the cap tells the reader of the log more.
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
    // Returns a copy of r while text is still unset, so a failed read never hands out partial
    // data. The errno argument is taken before the Fd destructor can change errno by closing.
    auto fail = [&r](ReadError e, int err) {
        r.error = e;
        r.err = err;
        return r;
    };
    // Looked at before it is opened: a device is never opened (opening a
    // watchdog arms it), whatever a link in the path points at.
    struct stat st {};
    // With Refuse, lstat describes a final link itself, which then fails the regular-file test.
    // Links in earlier path components are still followed.
    int rc = links == Links::Refuse ? ::lstat(path.c_str(), &st) : ::stat(path.c_str(), &st);
    if (rc != 0)
        return fail(errno == ENOENT || errno == ENOTDIR ? ReadError::Missing : ReadError::Failed, errno);
    if (!S_ISREG(st.st_mode))
        return fail(ReadError::NotRegular, 0);
    // Non-blocking, so a FIFO put in its place since never holds the open.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    Fd fd {::open(path.c_str(), flags)};
    // After the lstat above, ELOOP under O_NOFOLLOW means that a link has taken the file's place,
    // hence NotRegular.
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
        // The extra byte tells a file of exactly cap bytes from a larger one. With cap 10000 the
        // reads ask for 8192 and then 1809; reaching 10001 bytes means TooLarge.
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
    // Opening a FIFO with O_WRONLY and O_NONBLOCK fails when no process has it open for reading,
    // so -1 can also mean that nobody listens. On success the caller owns the descriptor, which
    // stays non-blocking.
    int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

namespace {

// Writes content to a new temporary file beside path; its name, or "" on
// failure (nothing left behind).
std::string writeTemporary(const std::string &path, std::string_view content, bool flush, unsigned mode)
{
    std::string tmpl = path + ".tmpXXXXXX";
    int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        return "";
    const char *p = content.data();
    size_t left = content.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (ok && ::fchmod(fd, static_cast<mode_t>(mode)) != 0)
        ok = false;
    if (ok && flush && ::fsync(fd) != 0)
        ok = false;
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
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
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

} // namespace

bool writeFileAtomic(const std::string &path, std::string_view content, unsigned mode)
{
    std::string tmp = writeTemporary(path, content, true, mode);
    if (tmp.empty())
        return false;
    if (::rename(tmp.c_str(), path.c_str()) != 0) {
        ::unlink(tmp.c_str());
        return false;
    }
    return true;
}

bool writeFilesAtomic(std::span<const std::pair<std::string, std::string>> files)
{
    if (files.empty())
        return true;
    std::vector<std::string> temporaries;
    auto discard = [&temporaries] {
        for (const std::string &t : temporaries)
            ::unlink(t.c_str());
    };
    for (const auto &[path, content] : files) {
        std::string tmp = writeTemporary(path, content, false, 0644);
        if (tmp.empty()) {
            discard();
            return false;
        }
        temporaries.push_back(tmp);
    }
    // One flush makes every temporary file's bytes durable before any of
    // them takes its target's place.
    int fd = ::open(temporaries.front().c_str(), O_RDONLY);
    bool flushed = fd >= 0 && ::syncfs(fd) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!flushed) {
        discard();
        return false;
    }
    std::set<std::string> directories;
    for (size_t i = 0; i < files.size(); ++i) {
        if (::rename(temporaries[i].c_str(), files[i].first.c_str()) != 0) {
            temporaries.erase(temporaries.begin(), temporaries.begin() + static_cast<std::ptrdiff_t>(i));
            discard();
            return false;
        }
        directories.insert(directoryOf(files[i].first));
    }
    bool ok = true;
    for (const std::string &dir : directories)
        ok = flushDirectory(dir) && ok;
    return ok;
}

bool makeDirs(const std::string &path)
{
    if (path.empty())
        return false;
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t next = path.find('/', pos);
        if (next == std::string::npos)
            next = path.size();
        cur = path.substr(0, next);
        if (!cur.empty() && ::mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        pos = next + 1;
    }
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool faultRequested(std::string_view operation)
{
    // A missing or unreadable list means no faults. The whole trimmed line must match, so an entry
    // "Operation:-2" does not trigger "Operation".
    auto text = readFile(treePath("standin/faults"), kFaultsCap);
    if (!text)
        return false;
    for (const Line &line : splitLines(*text))
        if (trim(line.text) == operation)
            return true;
    return false;
}

} // namespace standin
