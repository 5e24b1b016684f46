// Where librk.so finds its progress module: a shared object loaded on
// demand, so that the library itself links no toolkit.
#include <cstdlib>
#include <mutex>
#include <string>

#include "link/progress_module.h"
#include "platform/module.h"

namespace rk {
namespace {

// The module's file: RK_PROGRESS_MODULE when set, else in the directory
// "rk" beside the library (the build tree has the same layout).
std::string modulePath() {
  if (const char *file = std::getenv(kProgressModuleVariable); file != nullptr && *file != '\0') {
    return file;
  }
  std::string dir = platform::codeDirectory();
  if (dir.empty()) return {};
  if (dir.back() != '/') dir += '/';
  return dir + kProgressModuleDirectory + "/" + kProgressModuleFile;
}

}  // namespace

// Loaded once, the first time a caller passes an owner window.
const ProgressModule *progressModule() {
  static std::once_flag once;
  static const ProgressModule *module = nullptr;
  std::call_once(once, [] {
    const std::string path = modulePath();
    if (path.empty()) return;
    auto entry = reinterpret_cast<RkProgressModuleEntry>(
        platform::loadModuleSymbol(path, kProgressModuleSymbol));
    const ProgressModule *m = entry != nullptr ? entry() : nullptr;
    if (m != nullptr && m->version == kProgressModuleVersion) module = m;
  });
  return module;
}

}  // namespace rk
