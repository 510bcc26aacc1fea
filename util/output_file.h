// A file a program writes for its user (a document that may hold secrets):
// written whole beside its name and put in its place in one step, or not at
// all. Nothing here knows the product.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace outfile {

struct Failure {
    // The name is there and is not a regular file: nothing was tried.
    bool refused = false;
    // What happened, for a message after the file's name ("is a FIFO, not a
    // regular file; left as it is", "No space left on device; left as it
    // was").
    std::string text;
};

// Replaces the file at path with content.
// - A new file (mode 0600, whatever the umask; owned by the caller) is made
//   exclusively beside it, never through a link, written whole, flushed
//   (fdatasync), renamed over the name and the directory flushed (fsync).
//   A reader holding the old file, and the old file's owner, keep the old
//   bytes: its inode is never opened or changed.
// - A name that is there and is not a regular file (a FIFO, a device node, a
//   directory, a socket, a symbolic link) is refused at once (lstat; it is
//   never opened, waited on or changed). A symbolic link is refused rather
//   than replaced or written through: the caller names the file it means.
// - On any failure to make, write, flush or rename the new file it is
//   removed and the old file is left whole. Only when the directory cannot
//   be flushed after the rename is the new file already in place; the text
//   says so.
// - SIGINT, SIGTERM, SIGHUP and SIGQUIT are held while the new file exists;
//   one that came is taken as a failure (the new file removed, the old one
//   whole) and acts when the mask is put back, before this returns.
// Nothing when done.
std::optional<Failure> Replace(const std::string &path, std::string_view content);

} // namespace outfile
