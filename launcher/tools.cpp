#include "launcher/menu.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <iterator>

int32_t ToolCount(int32_t version) { return version == 2 ? 4 : 3; }

std::span<const LauncherTool> LauncherTools(int32_t count)
{
    // Clamped before the cast: -1 would become a huge size_t, and first() past the end is
    // undefined.
    auto n = static_cast<size_t>(std::clamp<int32_t>(count, 0, static_cast<int32_t>(std::size(kLauncherTools))));
    return std::span<const LauncherTool>(kLauncherTools).first(n);
}

bool ExistenceFile::open(const char *path)
{
    fd_.reset(::open(path, O_RDONLY));
    return static_cast<bool>(fd_);
}

ToolStart RunOfShellResult(int result) { return result == -1 ? ToolStart::ShellFailed : ToolStart::Ran; }

ToolStart StartTool(const char *program, ExistenceFile &existence)
{
    if (!existence.open(program))
        return ToolStart::NotSupported;
    return RunOfShellResult(std::system(program));
}
