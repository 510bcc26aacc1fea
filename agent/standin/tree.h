// Helpers shared by the stand-in agent libraries: where the agent tree is,
// atomic file replacement, and the test-only fault list. Not part of the ABI.
#pragma once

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

// Whole file, or nullopt when it cannot be read.
std::optional<std::string> readFile(const std::string &path);

// Replaces the file atomically: a temporary file in the same directory is
// written, flushed and renamed over the target. False on any failure (the
// old file is then left as it was).
bool writeFileAtomic(const std::string &path, std::string_view content);

// Replaces several files together, each atomically: every temporary file is
// written, the file system is flushed once, then each is renamed over its
// target and the directories are flushed. Costs one flush instead of one a
// file. False on any failure; files renamed before it keep their new bytes.
bool writeFilesAtomic(std::span<const std::pair<std::string, std::string>> files);

// mkdir -p. False when a component cannot be created.
bool makeDirs(const std::string &path);

// True when the operation is listed in <tree>/standin/faults (one name per
// line). Lets end-to-end tests make a chosen service fail.
bool faultRequested(std::string_view operation);

} // namespace standin
