// The one rule for reading a file whose size and kind are not ours to trust:
// it is looked at before it is opened and again once open (fstat), and only a
// regular file is read; the open never blocks (O_NONBLOCK: a FIFO is refused,
// not waited for); a file larger than its cap is refused before anything is
// read, and never more than cap + 1 bytes are read (a file growing meanwhile,
// or a /proc file reporting size 0, is still bounded). Nothing here knows the
// product: the stand-in reads its files through it, the programs their
// catalogue.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace boundedread {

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

// Opens path for reading by the rules above, up to the read: the descriptor
// (the caller's to close; O_NONBLOCK set, which a regular file ignores), or
// -1 with the reason in result (its text left unset).
int openBounded(const std::string &path, size_t cap, Links links, ReadResult &result);

// The whole file by the rules above.
ReadResult readBounded(const std::string &path, size_t cap, Links links = Links::Refuse);

} // namespace boundedread
