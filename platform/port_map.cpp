/*
 * Turns a COM number into a device path. An RK_COM<n> variable wins, then a "COMn = path" line of
 * the map file, then fixed device ranges. An empty result means no device is known. The map file
 * is read again on each call.
 */
#include "platform/port_map.h"

#include <cstdlib>
#include <fstream>

namespace platform {
namespace {

std::string trim(const std::string &s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Names match whole, letters of any case (a NUL byte in a line ends no name).
bool sameName(const std::string &a, const std::string &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// RK_PORTS names the file even when it does not exist. The user's file is chosen only when it
// opens; otherwise the system one is used.
std::string mapFilePath() {
  if (const char *p = std::getenv("RK_PORTS"); p != nullptr && *p != '\0') return p;
  if (const char *home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    std::string user = std::string(home) + "/.config/rk/ports";
    if (std::ifstream(user).good()) return user;
  }
  return "/etc/rk/ports";
}

std::string fromMapFile(const std::string &name) {
  std::ifstream in(mapFilePath());
  std::string line;
  while (std::getline(in, line)) {
    line = trim(line);
    // Lines that are blank, start with # after trimming, or have no '=' are skipped. The first
    // matching line decides, and an empty value there falls through to the defaults.
    if (line.empty() || line[0] == '#') continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (sameName(trim(line.substr(0, eq)), name)) {
      return trim(line.substr(eq + 1));
    }
  }
  return {};
}

}  // namespace

std::string comDevicePath(int com) {
  const std::string name = "COM" + std::to_string(com);
  if (const char *env = std::getenv(("RK_" + name).c_str()); env != nullptr && *env != '\0') {
    return env;
  }
  if (std::string mapped = fromMapFile(name); !mapped.empty()) return mapped;
  // Example: COM1..4 become /dev/ttyS0..3, COM5 is /dev/ttyUSB0 and COM13 is /dev/ttyACM0. Other
  // numbers, zero and negatives included, give an empty path.
  if (com >= 1 && com <= 4) return "/dev/ttyS" + std::to_string(com - 1);
  if (com >= 5 && com <= 12) return "/dev/ttyUSB" + std::to_string(com - 5);
  if (com >= 13 && com <= 16) return "/dev/ttyACM" + std::to_string(com - 13);
  return {};
}

}  // namespace platform
