#include "kit/terminal.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <slang.h>
#include <termios.h>
#include <unistd.h>

namespace terminal {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// What the handler needs, prepared before it can run: it only calls
// async-signal-safe functions (write, tcsetattr, signal, raise).
struct termios g_modes;
bool g_haveModes = false;
char g_leave[256];
size_t g_leaveLength = 0;

void Append(const char *sequence)
{
    if (sequence == nullptr)
        return;
    size_t n = std::strlen(sequence);
    if (g_leaveLength + n >= sizeof g_leave)
        return;
    std::memcpy(g_leave + g_leaveLength, sequence, n);
    g_leaveLength += n;
}

void Restore(int sig)
{
    if (g_leaveLength > 0) {
        ssize_t ignored = write(STDOUT_FILENO, g_leave, g_leaveLength);
        (void)ignored;
    }
    if (g_haveModes)
        tcsetattr(STDIN_FILENO, TCSANOW, &g_modes);
    signal(sig, SIG_DFL);
    raise(sig);
}

} // namespace

std::optional<std::string> unusableReason()
{
    const char *term = std::getenv("TERM");
    if (term == nullptr || *term == '\0')
        return std::string("TERM is not set: the console needs a terminal type that can show a full screen.");
    if (std::strcmp(term, "dumb") == 0)
        return std::string("The terminal type \"dumb\" cannot show a full screen; set TERM to your terminal's type.");
    return std::nullopt;
}

void saveModes() { g_haveModes = tcgetattr(STDIN_FILENO, &g_modes) == 0; }

void armRestore()
{
    // The terminal's own sequences where the terminal description has them;
    // attributes off, the cursor shown and the alternate screen left.
    g_leaveLength = 0;
    Append(SLtt_tgetstr(const_cast<char *>("me")));
    Append(SLtt_tgetstr(const_cast<char *>("ve")));
    Append(SLtt_tgetstr(const_cast<char *>("te")));
    if (g_leaveLength == 0)
        Append("\033[0m\033[?25h\033[?1049l");
    Append("\r\n");
    struct sigaction action {};
    action.sa_handler = Restore;
    sigemptyset(&action.sa_mask);
    for (int sig : kSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kSignals)
        sigaction(sig, &action, nullptr);
}

} // namespace terminal
