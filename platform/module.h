// Loadable modules (shared objects) that a library opens at run time.
#pragma once

#include <string>

namespace platform {

// The directory of the file (a shared library or the executable) that holds
// the code of this layer, without a trailing separator; empty when it cannot
// be told. Inside librk.so it is the directory librk.so was loaded from.
std::string codeDirectory();

// Loads the module at path for the rest of the process's life (it is never
// unloaded) and returns the address of its symbol, or null when the module
// or the symbol cannot be had.
void *loadModuleSymbol(const std::string &path, const char *symbol);

}  // namespace platform
