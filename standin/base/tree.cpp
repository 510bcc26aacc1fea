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
