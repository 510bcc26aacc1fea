// A service's settings kept whole in one file of the agent tree, in a format
// of the stand-in's own (records.h: format line, end line), in an area of its
// own: the lock, the bounded read with the framing check, and the whole
// write, each failure logged once through the service's log. The storage and
// file-system services keep their settings this way.
#pragma once

#include "standin/base/logging.h"
#include "standin/base/records.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace standin {

struct SettingsFile {
    Log log;
    const char *file;   // relative to the tree
    const char *lock;   // relative to the tree
    const char *format; // the name in its format line
    size_t cap;         // the read limit

    // The area's lock: shared to read, exclusive from the read of a change
    // to its write. Held exclusively, it removes the temporary files stopped
    // writers left beside the file. Nullopt when it cannot be taken (logged).
    std::optional<AreaLock> take(Access access) const;

    // The file's text into text (nullopt when there is no file yet). False
    // when the file is there but refused: not a regular file, too large, cut
    // short or of another format (logged once, with why).
    bool read(std::optional<std::string> &text) const;

    // Writes body whole between the format line and the end line under an
    // exclusive lock. False when it cannot (logged).
    bool write(const AreaLock &held, std::string_view body) const;

    // Reads the file (under the area's lock) and hands parse each line that
    // is neither a comment nor empty; parse answers why the line cannot be
    // taken, or "" when it can. True when the file is absent (parse never
    // called) or every line was taken; false when the file is refused or a
    // line is not taken (logged once: "<file> line N: why").
    bool parseLines(const std::function<std::string(std::string_view line)> &parse) const;
    // The same for a reader: under the area's lock held shared meanwhile.
    bool parseShared(const std::function<std::string(std::string_view line)> &parse) const;
};

} // namespace standin
