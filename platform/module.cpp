#include "platform/module.h"

#include <dlfcn.h>

namespace platform {

std::string codeDirectory() {
  Dl_info info{};
  if (::dladdr(reinterpret_cast<void *>(&codeDirectory), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  const std::string file = info.dli_fname;
  const auto slash = file.rfind('/');
  if (slash == std::string::npos) return {};
  return slash == 0 ? "/" : file.substr(0, slash);
}

void *loadModuleSymbol(const std::string &path, const char *symbol) {
  // RTLD_NODELETE: the module's code may still be on a stack, or registered
  // with its toolkit, when the last handle goes.
  void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (module == nullptr) return nullptr;
  void *address = ::dlsym(module, symbol);
  if (address == nullptr) ::dlclose(module);
  return address;
}

}  // namespace platform
