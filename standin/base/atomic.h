// Atomic, durable file replacement for the stand-in libraries. Every file and
// directory they make gets its mode explicitly (never from the umask).
#pragma once

#include "util/write_all.h"

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace standin {

// Modes of what the stand-in writes.
constexpr unsigned kDirectoryMode = 0755;
constexpr unsigned kFileMode = 0644;
constexpr unsigned kSecretMode = 0600;

// One file of a set written together: its path, content and mode.
struct FileWrite {
    std::string path;
    std::string content;
    unsigned mode = kFileMode;
};

// Replaces the file atomically: a temporary file beside it (the target's
// name + ".tmp" + six characters) is written with the mode, flushed
// (fdatasync), renamed over the target, and the directory is flushed (fsync).
// False on any failure (the old file is then left as it was).
bool writeFileAtomic(const std::string &path, std::string_view content, unsigned mode = kFileMode);

// Runs work(i) for every i below count, at once where it can, and returns
// once each has returned: how a writer spreads the steps of a large set
// (writing, flushing, renaming its files) over the threads it has. Flushes
// waiting at the same time are merged by the device; one after another,
// each waits for its own. Empty: the caller's thread takes them in turn.
using Spread = std::function<void(size_t count, const std::function<void(size_t)> &work)>;

// Runs work over 0..count-1 as spread says (in turn when it is empty).
void spreadOver(const Spread &spread, size_t count, const std::function<void(size_t)> &work);

// What a caller of writeFilesAtomic adds to its two flushes.
struct ReplaceSteps {
    // Flushed (fdatasync) together with the new files' bytes, before the
    // first rename: a record's intent file, say. -1 for none.
    int flushWithFiles = -1;
    // Directories flushed together with those of the files (fsync): the
    // parents of directories made for them (makeDirs with a list).
    std::span<const std::string> directories;
    // Runs once everything is flushed, before the first rename.
    void (*beforeFirstRename)() = nullptr;
    // Runs once the first file has its new bytes.
    void (*afterFirstRename)() = nullptr;
    // How the files are written, flushed and renamed.
    Spread spread;
};

// Replaces several files, each atomically and durably as above, in two
// passes of flushes: every temporary file's bytes (their write-back started
// as each is written, so the device takes them together), then, after the
// renames, every directory, each once. Only these files and
// directories are flushed, never the rest of the file system. False on any
// failure; files renamed before it keep their new bytes (standin/records.h
// makes a set all or nothing). renamed, when given, is set to n: the first
// n files have their new bytes (a later one may have them too).
bool writeFilesAtomic(std::span<const FileWrite> files, const ReplaceSteps &steps = {}, size_t *renamed = nullptr);

// Writes all of content at fd's offset (util/write_all.h).
using writeall::writeAll;

// Flushes a directory's entries (fsync); false on failure.
bool flushDirectory(const std::string &dir);

// mkdir -p; every directory it makes gets mode 0755, and its parent is
// flushed so that the new entry is on the device. With unflushed given, the
// parents are added to it instead, for the caller to flush with what it
// writes there (ReplaceSteps::directories). A directory found made by
// another thread of the process, its entry not yet flushed, is settled the
// same way. False when a component cannot be created.
bool makeDirs(const std::string &path, std::vector<std::string> *unflushed = nullptr);

// The directory part of a path ("." when there is none).
std::string directoryOf(const std::string &path);

// Whether name is one of writeFileAtomic's temporary files for a target
// whose name starts with stem (exactly stem when exact): the name, ".tmp"
// and six letters or digits.
bool isTemporaryOf(std::string_view name, std::string_view stem, bool exact);

} // namespace standin
