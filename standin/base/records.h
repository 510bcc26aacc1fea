// One writer per area and whole records, for every stand-in service that
// stores settings (see standin/README.md, "Locking and whole records").
//
// An area (the registry store, the storage settings, the file-system
// settings, the product state) has a lock file. A service holds it
// exclusively from before it reads a record it will change until the record
// is written, and shared while it only reads, so no change is lost and no
// reader sees half a record. A record of several files is first written to
// the area's intent file; the next holder of the lock applies an intent a
// killed writer left, so a record is always the old one or the new one.
#pragma once

#include "standin/base/atomic.h"

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class Access { Shared, Exclusive };

class AreaLock {
public:
    // Waits for the lock file lockPath (made mode 0644, its directories 0755)
    // and applies an intent left beside it (taking the lock exclusively for
    // that while when it is wanted shared). Nullopt, with why, when the lock
    // cannot be taken or a left intent cannot be applied.
    static std::optional<AreaLock> take(const std::string &lockPath, Access access, std::string &why);

    AreaLock(AreaLock &&other) noexcept;
    AreaLock &operator=(AreaLock &&other) noexcept;
    AreaLock(const AreaLock &) = delete;
    ~AreaLock();

    // True when taking the lock applied a killed writer's intent.
    bool rolledForward() const { return rolledForward_; }

    // Writes the files as one record (exclusive holders only): one file is
    // replaced atomically; several are recorded in the intent file first,
    // then replaced, then the intent is emptied. Everything is on the device
    // when it returns true: the files' bytes and the intent are flushed
    // together, then, after the renames, the files' directories and
    // newDirectories (parents of directories made for the files, see
    // makeDirs) together. False on a failure, and then the record is the old
    // one and no intent is left; only when a file was replaced and the rest
    // cannot be written again either is the intent left, for the next holder
    // to complete (as after a kill). spread says how the files' steps are
    // spread over the writer's threads (standin/base/atomic.h).
    bool writeRecord(std::span<const FileWrite> files, std::span<const std::string> newDirectories = {},
                     const Spread &spread = {}) const;

    // Removes the temporary files (see isTemporaryOf) a killed writer left in
    // dir for targets named stem (exactly, or starting with it), and returns
    // their paths. Exclusive holders only: no other writer is at work then.
    std::vector<std::string> removeStaleTemporaries(const std::string &dir, std::string_view stem, bool exact) const;

private:
    AreaLock(int fd, std::string intentPath) : fd_(fd), intentPath_(std::move(intentPath)) {}
    int fd_;
    std::string intentPath_;
    bool rolledForward_ = false;
};

// Takes the lock of an area whose record is the one file target, and (held
// exclusively) removes the temporary files killed writers left beside it.
// note(message, failed) hears what happened: a failure to take the lock, an
// intent applied, each temporary file removed.
std::optional<AreaLock> lockFileArea(const std::string &lockPath, const std::string &target, Access access,
                                     const std::function<void(const std::string &, bool)> &note);

// ---- Files written whole in a format of the stand-in's own ---------------
//
// The writer starts such a file with its format line and ends it with the end
// line. Both are comment lines in every one of these formats. A file cut
// short has the format line without the end line and is refused; a file
// without the format line (older, or written by hand) is read as it is.

constexpr std::string_view kEndLine = "# sov-end";

// "# sov-format <format> 1"
std::string formatLine(std::string_view format);

enum class Framing {
    Unframed, // no format line: read as it is
    Whole,    // format line and end line
    Cut,      // format line without end line
    Foreign,  // a format line of another format or version
};
Framing framing(std::string_view text, std::string_view format);

// The format line, the body (ending with a line end) and the end line.
std::string framed(std::string_view format, std::string_view body);

// Why a framing refuses a file, or null for Unframed and Whole.
const char *framingProblem(Framing f);

} // namespace standin
