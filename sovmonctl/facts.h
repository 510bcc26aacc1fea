// sovmonctl facts: what the machine measures for the offered areas, never
// stored and never changed: each monitored file system's size and used
// space, as the file-system settings measure them.
#pragma once

#include "sovmonctl/commands.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace monctl {

// A file system's size and used space in bytes, and its size S in the
// settings' units of 100 MiB.
struct FileSystemFacts {
    std::string path;
    uint64_t sizeBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t sizeUnits = 0;
};

// The facts of the file system mounted at path (statvfs, with the block
// size the settings measure sizes with); nothing when it cannot be measured.
std::optional<FileSystemFacts> MeasureFileSystem(const std::string &path);

// Prints the facts of the offered areas: text, or one JSON document
// {"filesystems": [{"path", "size_bytes", "used_bytes", "size_units"}...]}.
int Facts(const Context &context, bool json);

} // namespace monctl
