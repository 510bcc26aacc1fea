// Helpers shared by the stand-in agent libraries: where the agent tree is,
// atomic file replacement (atomic.h), and the test-only fault list. Not part
// of the ABI.
#pragma once

#include "standin/base/atomic.h"
#include "util/bounded_read.h"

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

// Every file the stand-in reads goes through readBounded, the bounded
// reader of util/bounded_read.h: only a regular file, never a wait on a FIFO,
// a cap checked before anything is read.
using boundedread::Links;
using boundedread::readBounded;
using boundedread::ReadError;
using boundedread::ReadResult;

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

// The text of <tree>/standin/faults (nullopt when there is none or it is
// refused), each line that names no fault of kFaultNames logged once per
// process; every reader of the list reads it through this.
std::optional<std::string> readFaultList();

// Logs, once per process, a name a service asks the list for that
// kFaultNames lacks (known false).
void checkAskedFor(std::string_view name, bool known);

} // namespace standin
