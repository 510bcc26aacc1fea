// The terminal around the full-screen programs: refusing a terminal the
// screen library cannot drive, and handing the terminal back as it was when
// the program is ended by a signal.
#pragma once

#include <optional>
#include <string>

namespace terminal {

// Why the terminal named by TERM cannot show the screen (no TERM, an empty
// one, or "dumb"); nullopt when it can.
std::optional<std::string> unusableReason();

// Call before the screen starts: remembers the terminal's modes. After the
// screen has started call armRestore(): SIGTERM, SIGHUP and SIGINT then leave
// the alternate screen, show the cursor, reset the modes and end the program
// with the signal's own status.
void saveModes();
void armRestore();

} // namespace terminal
