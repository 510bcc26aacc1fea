// SOVcoresrv: the stand-in agent's core service. It records its process id
// in the agent tree, listens for the named events the tools signal, logs each
// one it receives, and ends cleanly on SIGTERM.
#include "agentlib/hostbase.h"
#include "standin/base/tree.h"
#include "util/stdopts.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Events the agent's monitors wait for.
const char *const kEvents[] = {"Eventlog_Cycle_Event", "Filesys_Threshold_Event"}; // the file-system monitor's reload

// The syslog monitor's interval, which Eventlog_Cycle_Event asks it to take.
constexpr const char *kSyslogKey = "SOFTWARE\\MIROVAN\\DUVERURAVOR\\REPORTTABLE\\EVENTLOG";

// Logs the CYCLE value the syslog monitor finds when it is woken.
void logSyslogCycle()
{
    const HKEY root = SOV_HKEY_LOCAL_MACHINE_VALUE;
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, kSyslogKey, 0, KEY_READ, &key) != 0) {
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "coresrv", __LINE__, "CYCLE not found");
        return;
    }
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    LONG rc = RegQueryValueEx(key, "CYCLE", nullptr, &type, reinterpret_cast<BYTE *>(&value), &size);
    RegCloseKey(key);
    if (rc != 0 || type != REG_DWORD || size != sizeof value)
        SovLog(g_debug_flag | SOV_LOG_CONFIG, "coresrv", __LINE__, "CYCLE not readable");
    else
        SovLog(g_debug_flag, "coresrv", __LINE__, "CYCLE %u", static_cast<unsigned>(value));
}

// The service's modes, explicit so that the caller's umask never widens them.
constexpr mode_t kDirMode = 0755;
constexpr mode_t kFifoMode = 0600;

volatile sig_atomic_t g_stop = 0;
void onSignal(int) { g_stop = 1; }

struct Listener {
    std::string name;
    int fd;
};

std::vector<Listener> openListeners(const std::string &dir)
{
    for (const char *name : kEvents) {
        std::string path = dir + "/" + name;
        if (::mkfifo(path.c_str(), kFifoMode) != 0 && errno != EEXIST)
            SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "coresrv", __LINE__, "mkfifo %s: %s", name, std::strerror(errno));
    }
    std::vector<Listener> out;
    DIR *d = ::opendir(dir.c_str());
    if (d == nullptr)
        return out;
    while (dirent *ent = ::readdir(d)) {
        // Read-write so the FIFO always has a writer and never reports hang-up.
        int fd = standin::openFifo(dir + "/" + ent->d_name, O_RDWR);
        if (fd < 0)
            continue;
        // Only the service and root may signal, whatever the umask was.
        ::fchmod(fd, kFifoMode);
        out.push_back({ent->d_name, fd});
    }
    ::closedir(d);
    return out;
}

constexpr const char *kUsage = "Usage: SOVcoresrv [--foreground]\n"
                               "       SOVcoresrv --help | --version\n"
                               "The stand-in agent's core service: records its process id in run/SOVcoresrv.pid\n"
                               "under the agent directory, logs the events the tools signal, and ends on\n"
                               "SIGTERM. Without --foreground it detaches and runs as a daemon; the systemd\n"
                               "unit SOVcoresrv.service runs it with --foreground.\n"
                               "   --foreground  stay in the foreground, attached to the caller\n"
                               "   --help        print this help and exit\n"
                               "   --version     print the version of the tools and exit\n";

// Makes the directory and gives it its mode whatever the umask and whatever
// an older run left.
bool makeServiceDir(const std::string &dir)
{
    if (!standin::makeDirs(dir))
        return false;
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if ((st.st_mode & 07777) != kDirMode)
        ::chmod(dir.c_str(), kDirMode);
    return true;
}

int Run(int argc, char **argv)
{
    // Nothing but --foreground is taken: a mistyped option must not start a
    // second daemon.
    bool foreground = argc == 2 && std::strcmp(argv[1], "--foreground") == 0;
    if (argc > 2 || (argc == 2 && !foreground)) {
        std::fprintf(stderr, "SOVcoresrv: unknown argument '%s'\n", argv[argc == 2 ? 1 : 2]);
        std::fputs(kUsage, stderr);
        return 2;
    }
    SovLogInit("SOVcoresrv");

    std::string eventsDir = standin::treePath("events");
    std::string runDir = standin::treePath("run");
    if (!makeServiceDir(eventsDir) || !makeServiceDir(runDir) || !makeServiceDir(standin::treePath("log"))) {
        std::fprintf(stderr, "SOVcoresrv: cannot create %s, %s or the log directory\n", eventsDir.c_str(),
                     runDir.c_str());
        return 1;
    }
    if (!foreground) {
        pid_t child = ::fork();
        if (child < 0)
            return 1;
        if (child > 0)
            return 0;
        ::setsid();
        int null = ::open("/dev/null", O_RDWR);
        if (null >= 0) {
            ::dup2(null, 0);
            ::dup2(null, 1);
            ::dup2(null, 2);
            if (null > 2)
                ::close(null);
        }
    }

    struct sigaction sa {};
    sa.sa_handler = onSignal;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);

    std::vector<Listener> listeners = openListeners(eventsDir);
    std::string pidFile = runDir + "/SOVcoresrv.pid";
    if (!standin::writeFileAtomic(pidFile, std::to_string(::getpid()) + "\n")) {
        SovLog(g_debug_flag | SOV_LOG_SYSFAIL, "coresrv", __LINE__, "cannot write %s", pidFile.c_str());
        return 1;
    }
    SovLog(g_debug_flag, "coresrv", __LINE__, "started, %zu events", listeners.size());

    std::vector<pollfd> fds;
    for (const Listener &l : listeners)
        fds.push_back({l.fd, POLLIN, 0});
    while (!g_stop) {
        int n = ::poll(fds.data(), fds.size(), -1);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (size_t i = 0; i < fds.size(); ++i) {
            if ((fds[i].revents & POLLIN) == 0)
                continue;
            char buf[64];
            ssize_t got;
            size_t total = 0;
            while ((got = ::read(fds[i].fd, buf, sizeof buf)) > 0)
                total += static_cast<size_t>(got);
            if (total == 0)
                continue;
            SovLog(g_debug_flag, "coresrv", __LINE__, "event %s received", listeners[i].name.c_str());
            if (listeners[i].name == "Eventlog_Cycle_Event")
                logSyslogCycle();
        }
    }
    for (const Listener &l : listeners)
        ::close(l.fd);
    ::unlink(pidFile.c_str());
    SovLog(g_debug_flag, "coresrv", __LINE__, "stopped");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return stdopts::Main(argc, argv, {"SOVcoresrv", [] { return kUsage; }, 1}, Run);
}
