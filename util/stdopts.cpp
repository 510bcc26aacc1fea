#include "util/stdopts.h"

#include "generated/sov_version.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace stdopts {

namespace {

// A closed standard descriptor gets /dev/null, read-only: the next open of
// the program would otherwise be given its number, and what is printed would
// land in that file.
void GuardStandardDescriptors()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int opened = ::open("/dev/null", O_RDONLY);
        if (opened >= 0 && opened != fd) {
            ::dup2(opened, fd);
            ::close(opened);
        }
    }
}

// True when --help or --version was answered.
bool Answer(int argc, const char *const *argv, const Program &program)
{
    if (argc < 2 || argv == nullptr || argv[1] == nullptr)
        return false;
    bool help = std::strcmp(argv[1], "--help") == 0;
    if (!help && std::strcmp(argv[1], "--version") != 0)
        return false;
    if (help)
        std::fputs(program.usage(), stdout);
    else
        std::printf("%s %s\n", program.name, SOV_VERSION);
    return true;
}

// The errno of the failure to write standard output in full, -1 when a
// write failed earlier and its reason is gone, 0 when everything was written.
int OutputFailure()
{
    // std::cout writes through stdout (synchronised with stdio), and its
    // flush is stdout's: the reason of a failing one is kept.
    errno = 0;
    std::cout.flush();
    int reason = errno;
    bool failed = std::cout.bad() || std::ferror(stdout) != 0;
    errno = 0;
    if (std::fflush(stdout) != 0) {
        failed = true;
        reason = errno;
    }
    if (failed && reason <= 0) {
        // A write that failed before the end (a program flushing as it
        // goes, or more than one buffer) left no reason behind: a write of
        // nothing asks the descriptor again, and changes nothing.
        errno = 0;
        if (::write(STDOUT_FILENO, "", 0) < 0)
            reason = errno;
    }
    if (failed)
        return reason > 0 ? reason : -1;
    // A closed copy of the descriptor reports what is still pending on it
    // (NFS writes back at every close); stdout itself stays open for
    // anything the run-time flushes at exit.
    int copy = ::dup(STDOUT_FILENO);
    if (copy >= 0 && ::close(copy) != 0 && errno != EINTR)
        return errno;
    return 0;
}

} // namespace

const char *Version() { return SOV_VERSION; }

int Main(int argc, char **argv, const Program &program, int (*run)(int argc, char **argv))
{
    GuardStandardDescriptors();
    int status = Answer(argc, argv, program) ? 0 : run(argc, argv);
    int failure = OutputFailure();
    if (failure == 0)
        return status;
    if (failure > 0)
        std::fprintf(stderr, "%s: write error: %s\n", program.name, std::strerror(failure));
    else
        std::fprintf(stderr, "%s: write error\n", program.name);
    return status != 0 ? status : program.writeFailure;
}

} // namespace stdopts
