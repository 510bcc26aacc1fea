// SOVlauncher's tool table and the start of a tool, kept apart from the
// screen so tests reach them without a terminal.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>
#include <span>
#include <unistd.h>

#ifndef SOV_AGENT_DIR
#error "SOV_AGENT_DIR must be defined"
#endif

struct LauncherTool {
    const char *label;   // menu entry
    const char *program; // absolute path, run through the shell
    const char *failure; // shown when the shell cannot be started
};

#define SOV_LAUNCHER_TOOL(label, file) \
    {label, SOV_AGENT_DIR "/bin/" file, "system " SOV_AGENT_DIR "/bin/" file " failed."}

// In menu order; the maintenance utility is offered to a 3.9 agent only.
inline constexpr LauncherTool kLauncherTools[] = {
    SOV_LAUNCHER_TOOL("SOVmonsetup", "SOVmonsetup"),
    SOV_LAUNCHER_TOOL("SOVnotifyadm", "SOVnotifyadm"),
    SOV_LAUNCHER_TOOL("SOVpwrctl", "SOVpwrctl"),
    SOV_LAUNCHER_TOOL("SOVmaintutil", "xmaintutil"),
};

#undef SOV_LAUNCHER_TOOL

// Number of menu entries for an agent version code (2 is 3.9).
inline int32_t ToolCount(int32_t version)
{
    return version == 2 ? 4 : 3;
}

// The first count entries of the table (never more than it holds).
inline std::span<const LauncherTool> LauncherTools(int32_t count)
{
    auto n = static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::size(kLauncherTools))));
    return std::span<const LauncherTool>(kLauncherTools).first(n);
}

// The descriptor the existence test opens. The menu keeps it until it
// leaves, so a tool runs while its program file is held open.
class ExistenceFile {
public:
    ExistenceFile() = default;
    ~ExistenceFile() { close(); }
    ExistenceFile(const ExistenceFile &) = delete;
    ExistenceFile &operator=(const ExistenceFile &) = delete;

    bool open(const char *path)
    {
        close();
        fd_ = ::open(path, O_RDONLY);
        return fd_ >= 0;
    }
    int fd() const { return fd_; }

private:
    void close()
    {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }
    int fd_ = -1;
};

enum class ToolStart {
    NotSupported, // the program file cannot be opened: nothing was started
    ShellFailed,  // the shell could not be started
    Ran,          // the tool ran and ended, with whatever status
};

// Opens the program file read-only as the existence test, then runs the
// program through the shell and waits for it.
inline ToolStart StartTool(const char *program, ExistenceFile &existence,
                           int (*shell)(const char *command) = std::system)
{
    if (!existence.open(program))
        return ToolStart::NotSupported;
    if (shell(program) == -1)
        return ToolStart::ShellFailed;
    return ToolStart::Ran;
}
