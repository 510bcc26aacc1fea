// SovLogInit / SovLog: one line per call appended to <agent>/log/SOVagent.log.
#include "agentlib/hostbase.h"
#include "standin/base/logging.h"
#include "standin/base/tree.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
std::string g_module;

std::string moduleName()
{
    if (!g_module.empty())
        return g_module;
    return program_invocation_short_name;
}

// A call is always one line that shows what it holds: line ends at the end
// are dropped, those inside become blanks, every other control byte is
// written as \xNN and a backslash as \\ (so a logged "\x1b" is never
// mistaken for the byte).
std::string escapeForLog(std::string_view message)
{
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.remove_suffix(1);
    static const char hex[] = "0123456789abcdef";
    std::string out;
    out.reserve(message.size());
    for (char c : message) {
        auto u = static_cast<unsigned char>(c);
        if (c == '\n' || c == '\r') {
            out += ' ';
        } else if (c == '\\') {
            out += "\\\\";
        } else if (u < 0x20 || u == 0x7f) {
            out += "\\x";
            out += hex[u >> 4];
            out += hex[u & 15];
        } else {
            out += c;
        }
    }
    return out;
}

// Appends one line to the log; nothing is written where log/SOVagent.log is
// not a regular file (a link, a FIFO or a device put there is never opened
// for writing).
void appendLine(DWORD level, const char *source, int line, const char *message)
{
    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tmv {};
    localtime_r(&now, &tmv);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tmv);

    char head[256];
    std::snprintf(head, sizeof head, "%s %s[%d] level=0x%x %s:%d ", stamp, escapeForLog(moduleName()).c_str(),
                  static_cast<int>(::getpid()), static_cast<unsigned>(level),
                  source != nullptr ? escapeForLog(source).c_str() : "-", line);
    std::string out = head + escapeForLog(message) + '\n';

    std::string dir = standin::treePath("log");
    standin::makeDirs(dir);
    // The log is the tree's own file: never through a link, never a FIFO
    // (the open must not wait) nor a device; created 0644 whatever the umask.
    std::string path = dir + "/SOVagent.log";
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
        return;
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return;
    }
    // One write per line so concurrent writers do not interleave inside a line.
    ssize_t n;
    do {
        n = ::write(fd, out.data(), out.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}

} // namespace

extern "C" void SovLogInit(const char *module)
{
    try {
        g_module = module != nullptr ? module : "";
    } catch (...) {
        g_module.clear();
    }
}

extern "C" void SovLog(DWORD level, const char *source, int line, const char *format, ...)
{
    char message[2048];
    message[0] = '\0';
    if (format != nullptr) {
        va_list ap;
        va_start(ap, format);
        std::vsnprintf(message, sizeof message, format, ap);
        va_end(ap);
    }
    try {
        appendLine(level, source, line, message);
    } catch (...) {
        // The log is best effort: a failed allocation loses the line.
    }
}

extern "C" int SovStandinFirstTime(const char *what, size_t size)
{
    static std::mutex mutex;
    static std::set<std::string> seen;
    try {
        std::lock_guard guard(mutex);
        return seen.emplace(what != nullptr ? what : "", what != nullptr ? size : 0).second ? 1 : 0;
    } catch (...) {
        return 1; // better a line twice than none
    }
}
