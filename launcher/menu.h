// SOVlauncher's tool table and the start of a tool, kept apart from the
// screen so tests reach them without a terminal.
#pragma once

#include "core/owners.h"
#include "generated/sov_config.h"

#include <cstdint>
#include <span>

struct LauncherTool {
    const char *label;   // menu entry
    const char *program; // absolute path, run through the shell
    const char *failure; // shown when the shell cannot be started
};

#define SOV_LAUNCHER_TOOL(label, file)                                                                                 \
    {                                                                                                                  \
        label, SOV_AGENT_DIR "/bin/" file, "system " SOV_AGENT_DIR "/bin/" file " failed."                             \
    }

// In menu order; the maintenance utility is offered to a 3.9 agent only.
inline constexpr LauncherTool kLauncherTools[] = {
    SOV_LAUNCHER_TOOL("SOVmonsetup", "SOVmonsetup"),
    SOV_LAUNCHER_TOOL("SOVnotifyadm", "SOVnotifyadm"),
    SOV_LAUNCHER_TOOL("SOVpwrctl", "SOVpwrctl"),
    SOV_LAUNCHER_TOOL("SOVmaintutil", "xmaintutil"),
};

#undef SOV_LAUNCHER_TOOL

// Number of menu entries for an agent version code (2 is 3.9).
int32_t ToolCount(int32_t version);

// The first count entries of the table (never more than it holds).
std::span<const LauncherTool> LauncherTools(int32_t count);

// The descriptor the existence test opens. The menu keeps it until it
// leaves, so a tool runs while its program file is held open.
class ExistenceFile {
public:
    bool open(const char *path);
    int fd() const { return fd_.get(); }

private:
    owners::Descriptor fd_;
};

enum class ToolStart {
    NotSupported, // the program file cannot be opened: nothing was started
    ShellFailed,  // the shell could not be started
    Ran,          // the tool ran and ended, with whatever status
};

// Opens the program file read-only as the existence test, then runs the
// program through the shell (std::system) and waits for it.
ToolStart StartTool(const char *program, ExistenceFile &existence);

// What std::system's result says of a run: only a shell that could not be
// started (-1) is a failure; any status of the tool is a run.
ToolStart RunOfShellResult(int result);
