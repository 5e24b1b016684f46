// Temporary files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file.h"

namespace platform {

// The user's temporary directory: $TMPDIR when set, else /tmp (on Windows
// the system's temporary directory of the user), without a trailing
// separator.
std::string tempDirectory();

// Creates a new file with a unique name that begins with prefix in the
// temporary directory, exclusively (it did not exist before), for this
// process alone (POSIX: readable and writable by the owner only, the
// descriptor close-on-exec; Windows: not shared). On success stores its path
// and the file, open for writing, and returns 0, else the system error code.
uint32_t createTempFile(std::string_view prefix, std::string &path, File &file);

}  // namespace platform
