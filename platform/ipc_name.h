// Names of the system-wide objects (shared memory, named mutexes).
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The system's name of a named object: base + the value of the environment
// variable RK_IPC_SUFFIX when it is set; POSIX: "/" before it and '/' in the
// suffix replaced by '_' (a shared-memory name); Windows: '\\' in the
// suffix replaced by '_' (a kernel object name). The suffix lets parallel
// test runs, or several developers on one machine, keep separate port tables
// and mutexes.
std::string ipcName(std::string_view base);

}  // namespace platform
