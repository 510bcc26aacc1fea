// A private system log for the sandbox: binds a datagram socket at the given
// path and appends every datagram it receives to the given file, one line
// each. On SIGTERM it takes what is still queued, then ends. A test helper.
//
//   sov_syslog_sink SOCKET FILE
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

bool appendLine(int fd, const char *data, size_t size)
{
    std::string line(data, size);
    line += '\n';
    const char *p = line.data();
    size_t left = line.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return true;
}

// Takes every datagram queued now; false on an error other than "none left".
bool drain(int sock, int out)
{
    char buf[65536];
    for (;;) {
        ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        if (!appendLine(out, buf, static_cast<size_t>(n)))
            return false;
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s SOCKET FILE\n", argv[0]);
        return 2;
    }
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    sigaddset(&term, SIGINT);
    if (::sigprocmask(SIG_BLOCK, &term, nullptr) != 0)
        return 1;
    int sigfd = ::signalfd(-1, &term, SFD_CLOEXEC);

    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    if (std::strlen(argv[1]) >= sizeof addr.sun_path) {
        std::fprintf(stderr, "syslog sink: socket path too long\n");
        return 2;
    }
    std::strcpy(addr.sun_path, argv[1]);
    int out = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sigfd < 0 || out < 0 || sock < 0) {
        std::perror("syslog sink");
        return 1;
    }
    ::unlink(argv[1]);
    if (::bind(sock, reinterpret_cast<const sockaddr *>(&addr), sizeof addr) != 0) {
        std::perror("syslog sink: bind");
        return 1;
    }
    for (;;) {
        pollfd fds[2] = {{sock, POLLIN, 0}, {sigfd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::perror("syslog sink: poll");
            return 1;
        }
        if (!drain(sock, out)) {
            std::perror("syslog sink");
            return 1;
        }
        if (fds[1].revents != 0)
            break;
    }
    ::unlink(argv[1]);
    return 0;
}
