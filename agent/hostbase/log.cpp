// SovLogInit / SovLog: one line per call appended to <agent>/log/SOVagent.log.
#include "hostbase.h"
#include "tree.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
std::string g_module;

std::string moduleName()
{
    if (!g_module.empty())
        return g_module;
    return program_invocation_short_name;
}
} // namespace

extern "C" void SovLogInit(const char *module) { g_module = module != nullptr ? module : ""; }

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
    std::string text(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    for (char &c : text)
        if (c == '\n' || c == '\r')
            c = ' ';

    char stamp[32];
    std::time_t now = std::time(nullptr);
    std::tm tmv {};
    localtime_r(&now, &tmv);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tmv);

    char head[256];
    std::snprintf(head, sizeof head, "%s %s[%d] level=0x%x %s:%d ", stamp, moduleName().c_str(),
                  static_cast<int>(::getpid()), static_cast<unsigned>(level), source != nullptr ? source : "-", line);
    std::string out = head + text + '\n';

    std::string dir = standin::treePath("log");
    standin::makeDirs(dir);
    int fd = ::open((dir + "/SOVagent.log").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // One write per line so concurrent writers do not interleave inside a line.
    ssize_t n;
    do {
        n = ::write(fd, out.data(), out.size());
    } while (n < 0 && errno == EINTR);
    ::close(fd);
}
