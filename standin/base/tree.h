// Helpers shared by the stand-in agent libraries: where the agent tree is,
// atomic file replacement (atomic.h), and the test-only fault list. Not part
// of the ABI.
#pragma once

#include "standin/base/atomic.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace standin {

// The agent directory. Normally the configured install directory; the
// variable SOV_STANDIN_ROOT points the stand-in at another tree (used by
// in-process unit tests only; the programs never set it).
std::string agentDir();

// agentDir() + "/" + relative.
std::string treePath(std::string_view relative);

// Every file the stand-in reads goes through readBounded: it is looked at
// before it is opened and again once open (fstat), and only a regular file
// is read; the open never blocks (O_NONBLOCK: a FIFO is refused, not waited
// for); a file larger than its cap is refused before anything is read, and
// never more than cap + 1 bytes are read (a file growing meanwhile, or a
// /proc file reporting size 0, is still bounded).
enum class Links {
    Refuse, // a path of the agent tree: a symbolic link as last name is refused (O_NOFOLLOW)
    Follow, // a path given from outside (/proc, the SNMP daemon's configuration)
};
enum class ReadError { None, Missing, NotRegular, TooLarge, Failed };

struct ReadResult {
    std::optional<std::string> text; // set when read
    ReadError error = ReadError::None;
    int err = 0;    // errno of a failed call
    size_t cap = 0; // the cap the read had
    // What went wrong, for the log ("not a regular file", "larger than N bytes", ...).
    std::string reason() const;
};

ReadResult readBounded(const std::string &path, size_t cap, Links links = Links::Refuse);

// The cap of a file whose caller names none.
inline constexpr size_t kDefaultReadCap = 1024 * 1024;
// standin/faults.
inline constexpr size_t kFaultsCap = 64 * 1024;

// The file's text, or nullopt when readBounded refuses it.
std::optional<std::string> readFile(const std::string &path, size_t cap, Links links = Links::Refuse);
// The same with kDefaultReadCap, links refused.
std::optional<std::string> readFile(const std::string &path);

// Opens the FIFO at path (a named event of the tree) with flags (O_WRONLY or
// O_RDWR): only a FIFO, checked before the open (nothing else is ever opened)
// and after it (fstat), never through a link, never waiting. -1 otherwise.
int openFifo(const std::string &path, int flags);

// True when the operation is listed in <tree>/standin/faults (one name per
// line, read as standin::faultLines reads it, standin/base/fault_names.h).
// Lets end-to-end tests make a chosen service fail. One name scheme:
// "Operation" fails the operation as its callers see a failure;
// "Operation:<result>" (for example "ResetMylexService:-2") makes it return
// that result code where that result arises. A line of the file that names
// no fault of kFaultNames is logged (once per process) and ignored; so is a
// call for a name missing from kFaultNames. (standin/base/faults.cpp)
bool faultRequested(std::string_view operation);

} // namespace standin
