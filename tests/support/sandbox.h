// A private agent tree for one test, made and entered through scripts/sandbox.
#pragma once

#include "tests/support/scratch_dir.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sovtest {

struct SandboxOptions {
    std::string version = "3.9"; // "CurrentVersion"; "none" removes it
    std::string tabview = "192"; // "CplTabView"; "none" removes it
    bool keepRcd = false;        // /etc/rc.d kept from run to run beside the tree: rcdPath()
    bool syslog = false;         // a private /dev/log whose messages are kept: syslog()
};

struct RunResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs argv (its own process group) with the input on stdin and collects its
// output; past the deadline the group gets SIGTERM, then SIGKILL.
RunResult runProcess(const std::vector<std::string> &argv, std::string_view input, std::chrono::seconds deadline);

class Sandbox {
public:
    explicit Sandbox(SandboxOptions options = {});
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    const std::string &tree() const { return tree_; }
    std::string path(std::string_view relative) const;

    // The argv that runs argv inside the sandbox (with SOVcoresrv when core),
    // with further options of scripts/sandbox before the command.
    std::vector<std::string> command(const std::vector<std::string> &argv, bool core = true,
                                     const std::vector<std::string> &options = {}) const;

    // scripts/sandbox.
    static std::string script();

    // Runs a command in the sandbox and collects its output.
    RunResult run(const std::vector<std::string> &argv, std::string_view input = {}, bool core = true,
                  std::chrono::seconds deadline = std::chrono::seconds(60)) const;

    // Agent path of a program: "<agent dir>/bin/<name>".
    static std::string agentPath(std::string_view relative);

    // Writes a file of the tree. A fault list (standin/faults) that names a
    // fault the stand-in does not know is refused (std::invalid_argument),
    // so the test fails.
    void writeFile(std::string_view relative, std::string_view content) const;
    std::optional<std::string> readFile(std::string_view relative) const;
    bool exists(std::string_view relative) const;

    // Sets a registry value of the tree ("DWORD" or "SZ" header).
    void setRegistry(std::string_view keyPath, std::string_view name, std::string_view header,
                     std::string_view data) const;

    // The data of a registry value of the tree (after the 8-character header,
    // without the line end), or nullopt when it is not stored. Key paths take
    // '/' or '\\' and any case, as the store does.
    std::optional<std::string> registry(std::string_view keyPath, std::string_view name) const;

    // The agent log written so far.
    std::string log() const;

    // With keepRcd: where /etc/rc.d/<relative> of the runs is on the host.
    std::string rcdPath(std::string_view relative) const;

    // With syslog: every system-log message of the runs so far, one line
    // each, as the C library sent it ("<priority>time tag: text").
    std::string syslog() const;

    // Empty when, inside the sandbox, reboot, shutdown, halt, poweroff,
    // systemctl, init and telinit found on PATH are the stand-ins of
    // scripts/power-standin and no socket or FIFO of the host's service
    // manager can be reached; otherwise one line per problem. A test that may
    // make a program run one of those commands refuses to run unless this is
    // empty.
    std::string powerGuardProblems() const;

    // The power requests the stand-ins recorded (standin/power.log).
    std::string powerLog() const;

private:
    std::string tree_;
    std::string rcd_;    // empty unless keepRcd
    std::string syslog_; // empty unless syslog
};

// Multiplier for deadlines (SOV_TEST_TIMEOUT_SCALE, e.g. under sanitizers).
double timeoutScale();

} // namespace sovtest
