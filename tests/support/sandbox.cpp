#include "tests/support/sandbox.h"

#include "tests/support/fault_list.h"

#include "generated/sov_config.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

#ifndef SOV_SANDBOX_SCRIPT
#error "SOV_SANDBOX_SCRIPT must be defined"
#endif
#ifndef SOV_STAGED_AGENT_DIR
#error "SOV_STAGED_AGENT_DIR must be defined"
#endif
#ifndef SOV_SYSLOG_SINK
#error "SOV_SYSLOG_SINK must be defined"
#endif

namespace sovtest {

namespace {

// Ends a process group that overran its deadline: SIGTERM first, so the
// sandbox script removes its temporary directories, SIGKILL after a grace
// period.
void endGroup(pid_t pid)
{
    ::kill(-pid, SIGTERM);
    // Polls up to 300 times 10 ms, about 3 seconds. WNOWAIT leaves the ended child unreaped, so
    // its pid cannot be reused before the SIGKILL below and the caller's waitpid still gets the
    // status. That SIGKILL is sent even when the leader has ended, for members of its group that
    // are still running.
    for (int i = 0; i < 300; ++i) {
        siginfo_t info {};
        // Ended yet? (It is reaped by the caller.)
        if (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid)
            break;
        ::usleep(10000);
    }
    ::kill(-pid, SIGKILL);
}

} // namespace

// Runs argv with the input on stdin; collects stdout and stderr.
RunResult runProcess(const std::vector<std::string> &argv, std::string_view input, std::chrono::seconds deadline)
{
    // With O_CLOEXEC the child keeps just the copies dup2 puts on 0, 1 and 2. A leftover write end
    // in the child would keep a pipe from reaching end of file.
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child leads its own process group, so endGroup can signal it together with its
    // descendants through the negative pid.
    if (pid == 0) {
        ::setpgid(0, 0);
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Reached only when execvp fails; the message goes into the captured stderr and the status
        // becomes 127, as in a shell.
        std::fprintf(stderr, "exec %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    ::fcntl(in[1], F_SETFL, O_NONBLOCK);
    RunResult r;
    // Input is fed in pieces from the same loop that drains the output. The write end is
    // non-blocking, so a child that stops reading while it fills its output pipes cannot stall
    // both sides.
    size_t written = 0;
    bool inOpen = true;
    // Without input the pipe is closed at once, so a child reading stdin sees end of file instead
    // of waiting.
    if (input.empty()) {
        ::close(in[1]);
        inOpen = false;
    }
    bool outOpen = true, errOpen = true;
    auto until = std::chrono::steady_clock::now() + deadline * timeoutScale();
    // Ends when both output pipes are closed, not when the child exits: a descendant that still
    // holds stdout or stderr keeps the loop going until the deadline.
    while (outOpen || errOpen) {
        pollfd fds[3];
        nfds_t n = 0;
        if (outOpen)
            fds[n++] = {out[0], POLLIN, 0};
        if (errOpen)
            fds[n++] = {err[0], POLLIN, 0};
        if (inOpen)
            fds[n++] = {in[1], POLLOUT, 0};
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            endGroup(pid);
            break;
        }
        // After EINTR the revents fields are still 0, so the loop below skips each entry and the
        // time left is computed afresh.
        if (::poll(fds, n, static_cast<int>(left.count())) < 0 && errno != EINTR)
            break;
        for (nfds_t i = 0; i < n; ++i) {
            if (fds[i].revents == 0)
                continue;
            if (fds[i].fd == in[1]) {
                ssize_t w = ::write(in[1], input.data() + written, input.size() - written);
                if (w > 0)
                    written += static_cast<size_t>(w);
                if (w < 0 && errno != EAGAIN) {
                    ::close(in[1]);
                    inOpen = false;
                } else if (written == input.size()) {
                    ::close(in[1]);
                    inOpen = false;
                }
                continue;
            }
            char buf[4096];
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            std::string &dst = fds[i].fd == out[0] ? r.out : r.err;
            if (got > 0) {
                dst.append(buf, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    if (inOpen)
        ::close(in[1]);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Death by a signal is reported the shell's way: SIGKILL (9) gives 137.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

double timeoutScale()
{
    const char *s = std::getenv("SOV_TEST_TIMEOUT_SCALE");
    // atof yields 0 for text that is no number, so such a value, like zero or a negative one,
    // falls back to 1. A scale of 2.5 turns a 60-second deadline into 150 seconds.
    double v = s != nullptr ? std::atof(s) : 1.0;
    return v > 0 ? v : 1.0;
}

Sandbox::Sandbox(SandboxOptions options)
{
    const std::string tmpl = makeScratchDir("sov-test");
    if (tmpl.empty())
        throw std::runtime_error("mkdtemp failed in " + temporaryDirectory());
    tree_ = tmpl + "/tree";
    if (options.keepRcd)
        rcd_ = tmpl + "/rc.d";
    if (options.syslog)
        syslog_ = tmpl + "/syslog";
    RunResult r =
        runProcess({SOV_SANDBOX_SCRIPT, "--stage", SOV_STAGED_AGENT_DIR, "--agent-dir", SOV_AGENT_DIR, "--tree", tree_,
                    "--version", options.version, "--tabview", options.tabview, "--init-only"},
                   {}, std::chrono::seconds(60));
    if (r.status != 0)
        throw std::runtime_error("sandbox init failed: " + r.err);
}

Sandbox::~Sandbox()
{
    // Being set is enough, even to an empty value.
    if (std::getenv("SOV_TEST_KEEP") != nullptr) {
        std::fprintf(stderr, "agent tree kept at %s\n", tree_.c_str());
        return;
    }
    // The error_code overload reports failure without throwing, which a destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::path(tree_).parent_path(), ec);
}

std::string Sandbox::path(std::string_view relative) const { return tree_ + "/" + std::string(relative); }

std::string Sandbox::agentPath(std::string_view relative)
{
    return std::string(SOV_AGENT_DIR) + "/" + std::string(relative);
}

std::string Sandbox::script() { return SOV_SANDBOX_SCRIPT; }

std::vector<std::string> Sandbox::command(const std::vector<std::string> &argv, bool core,
                                          const std::vector<std::string> &options) const
{
    // Everything before "--" is for the script, with the caller's extra options last; what follows
    // is the command, whose own dashes are thus not taken as script options.
    std::vector<std::string> cmd = {SOV_SANDBOX_SCRIPT, "--agent-dir", SOV_AGENT_DIR, "--tree", tree_};
    if (core)
        cmd.push_back("--core");
    if (!rcd_.empty())
        cmd.insert(cmd.end(), {"--rcd", rcd_});
    if (!syslog_.empty())
        cmd.insert(cmd.end(), {"--syslog", syslog_, "--syslog-sink", SOV_SYSLOG_SINK});
    cmd.insert(cmd.end(), options.begin(), options.end());
    cmd.push_back("--");
    cmd.insert(cmd.end(), argv.begin(), argv.end());
    return cmd;
}

RunResult Sandbox::run(const std::vector<std::string> &argv, std::string_view input, bool core,
                       std::chrono::seconds deadline) const
{
    return runProcess(command(argv, core), input, deadline);
}

void Sandbox::writeFile(std::string_view relative, std::string_view content) const
{
    if (relative == kFaultList)
        requireKnownFaults(content);
    namespace fs = std::filesystem;
    // Modes are set, not left to the umask: directories 0755, files 0644.
    const fs::path p = path(relative);
    const fs::path top = fs::path(tree_);
    std::vector<fs::path> missing;
    for (fs::path dir = p.parent_path(); dir != top && !fs::exists(fs::symlink_status(dir)); dir = dir.parent_path())
        missing.push_back(dir);
    for (auto dir = missing.rbegin(); dir != missing.rend(); ++dir) {
        fs::create_directory(*dir);
        fs::permissions(*dir, fs::perms(0755), fs::perm_options::replace);
    }
    {
        std::ofstream f(p, std::ios::binary | std::ios::trunc);
        f.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!f)
            throw std::runtime_error("cannot write " + p.string());
    }
    fs::permissions(p, fs::perms(0644), fs::perm_options::replace);
}

// A file that cannot be opened gives nullopt, while an empty one gives an empty string.
std::optional<std::string> Sandbox::readFile(std::string_view relative) const
{
    std::ifstream f(path(relative), std::ios::binary);
    if (!f)
        return std::nullopt;
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

bool Sandbox::exists(std::string_view relative) const
{
    // Looks at the link itself, so a dangling symbolic link counts as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path(relative)));
}

namespace {

// Where the store keeps a value: key names in upper case, "V_" + the value
// name in upper case.
std::string registryFile(std::string_view keyPath, std::string_view name)
{
    // For example, key "Soft\Abc" and name "Size" give
    // registry/HKEY_LOCAL_MACHINE/SOFT/ABC/V_SIZE. The cast to unsigned char matters because
    // toupper is undefined for negative values.
    std::string key(keyPath);
    for (char &c : key)
        c = c == '\\' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string value(name);
    for (char &c : value)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return "registry/HKEY_LOCAL_MACHINE/" + key + "/V_" + value;
}

} // namespace

void Sandbox::setRegistry(std::string_view keyPath, std::string_view name, std::string_view header,
                          std::string_view data) const
{
    std::string head(header);
    // The header takes exactly 8 bytes: "REG_SZ" gains two blanks, and a longer one is cut.
    // registry() relies on this width to find the data.
    head.resize(8, ' ');
    writeFile(registryFile(keyPath, name), head + std::string(data) + "\n");
}

std::optional<std::string> Sandbox::registry(std::string_view keyPath, std::string_view name) const
{
    auto file = readFile(registryFile(keyPath, name));
    if (!file)
        return std::nullopt;
    std::string data = file->size() > 8 ? file->substr(8) : "";
    // Drops just the one newline setRegistry adds, so data "a\n" is stored as "a\n\n" and comes
    // back as "a\n".
    if (!data.empty() && data.back() == '\n')
        data.pop_back();
    return data;
}

std::string Sandbox::log() const { return readFile("log/SOVagent.log").value_or(""); }

std::string Sandbox::rcdPath(std::string_view relative) const
{
    if (rcd_.empty())
        throw std::logic_error("rcdPath() needs SandboxOptions::keepRcd");
    return rcd_ + "/" + std::string(relative);
}

std::string Sandbox::syslog() const
{
    if (syslog_.empty())
        throw std::logic_error("syslog() needs SandboxOptions::syslog");
    std::ifstream f(syslog_, std::ios::binary);
    std::ostringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Sandbox::powerGuardProblems() const
{
    // systemctl itself is only asked once it is known to be the stand-in.
    static const char *const kProbe = R"sh(bin=$1
for c in reboot shutdown halt poweroff systemctl init telinit; do
  printf 'command %s %s\n' "$c" "$(command -v "$c")"
done
for d in /run/systemd /run/dbus; do
  [ -d "$d" ] && find "$d" -mindepth 1 -maxdepth 2 | sed 's/^/reachable /'
done
[ -p /run/initctl ] && echo 'reachable /run/initctl'
if [ "$(command -v systemctl)" = "$bin/systemctl" ] && systemctl is-system-running >/dev/null 2>&1; then
  echo 'answered systemctl'
fi
exit 0
)sh";
    // Passed after "sh", which becomes $0, so the probe sees this directory as $1.
    const std::string bin = agentPath("standin/bin");
    RunResult r = run({"sh", "-c", kProbe, "sh", bin}, {}, false);
    std::string problems;
    if (r.status != 0)
        problems += "the probe failed (status " + std::to_string(r.status) + "): " + r.err + "\n";
    std::istringstream lines(r.out);
    // Counted so that a probe that printed too little is not mistaken for one that found no
    // problems. The number checked below must match the names in the probe's first loop.
    int commands = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with("command ")) {
            ++commands;
            std::string rest = line.substr(8);
            size_t blank = rest.find(' ');
            std::string name = rest.substr(0, blank);
            // For a command not on PATH the line ends after the blank, so found is empty and the
            // mismatch is reported.
            std::string found = blank == std::string::npos ? "" : rest.substr(blank + 1);
            if (found != bin + "/" + name)
                problems += name + " on PATH is \"" + found + "\", not the stand-in " + bin + "/" + name + "\n";
        } else if (line.starts_with("reachable ")) {
            problems += line.substr(10) + " of the host's service manager is reachable\n";
        } else if (line == "answered systemctl") {
            problems += "systemctl answered as if a service manager were running\n";
        }
    }
    if (commands != 7)
        problems += "the probe did not look at every power command\n";
    // Empty means no problem was found; otherwise there is one line per problem, apart from any
    // line breaks in the probe's stderr.
    return problems;
}

// A missing file reads as an empty log, so callers cannot tell the two apart.
std::string Sandbox::powerLog() const { return readFile("standin/power.log").value_or(""); }

} // namespace sovtest
