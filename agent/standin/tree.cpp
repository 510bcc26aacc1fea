#include "tree.h"

#include "sov_config.h"

#include <cerrno>
#include <cstdlib>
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

std::optional<std::string> readFile(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string out;
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        out.append(buf, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

bool faultRequested(std::string_view operation)
{
    auto text = readFile(treePath("standin/faults"));
    if (!text)
        return false;
    size_t pos = 0;
    while (pos < text->size()) {
        size_t end = text->find('\n', pos);
        if (end == std::string::npos)
            end = text->size();
        std::string_view line(text->data() + pos, end - pos);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.remove_suffix(1);
        if (line == operation)
            return true;
        pos = end + 1;
    }
    return false;
}

} // namespace standin
