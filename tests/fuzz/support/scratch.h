// Files of a fuzz harness: a private directory, made at the first use and
// removed with its content when the process exits. It lies in $FUZZ_SCRATCH
// (scripts/fuzz sets it, and removes what a crashed run leaves there), else
// on /dev/shm when the machine has it, so that the many small writes, syncs
// and renames of a run cost little, else in $TMPDIR or /tmp.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace fuzzing {

// The directory, "<base>/sentune-fuzz.<pid>.XXXXXX".
const std::string &scratchDirectory();
// A path inside it.
std::string scratchPath(std::string_view name);

// Replaces the file with bytes; false when it cannot be written.
bool writeFileBytes(const std::string &path, std::span<const uint8_t> bytes);
bool writeFileText(const std::string &path, std::string_view text);
// The content of a regular file, nothing when there is none.
std::optional<std::vector<uint8_t>> readFileBytes(const std::string &path);
// Removes a file or an empty directory; no matter whether it was there.
void removePath(const std::string &path);
// The names in a directory (without "." and "..").
std::vector<std::string> directoryEntries(const std::string &dir);

}  // namespace fuzzing
