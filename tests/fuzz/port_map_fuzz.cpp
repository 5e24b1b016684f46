// Fuzz target port_map: the port map file (platform/port_map.h) with any
// bytes, asked for COM1..COM16 and numbers beyond.
//
// Besides the sanitizers it holds the answer to the documented rules, read
// here independently: the first line whose name (blanks and a carriage
// return around it dropped, letters of any case) is COM<n> gives the path,
// without the blanks around it; blank lines and lines starting with '#' are
// skipped; without such a line, or with an empty path, COM1-COM16 get their
// defaults and other numbers nothing.
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/port_map.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/scratch.h"

using namespace fuzzing;

namespace {

std::string_view trim(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!s.empty() && blank(s.front()))
    s.remove_prefix(1);
  while (!s.empty() && blank(s.back()))
    s.remove_suffix(1);
  return s;
}

bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

std::string defaultPath(int com) {
  if (com >= 1 && com <= 4) return "/dev/ttyS" + std::to_string(com - 1);
  if (com >= 5 && com <= 12) return "/dev/ttyUSB" + std::to_string(com - 5);
  if (com >= 13 && com <= 16) return "/dev/ttyACM" + std::to_string(com - 13);
  return {};
}

std::string expectedPath(std::string_view map, int com) {
  const std::string name = "COM" + std::to_string(com);
  while (!map.empty()) {
    const size_t nl = map.find('\n');
    const std::string_view line = trim(map.substr(0, nl));
    map = nl == std::string_view::npos ? std::string_view{} : map.substr(nl + 1);
    if (line.empty() || line.front() == '#') continue;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || !equalNoCase(trim(line.substr(0, eq)), name)) continue;
    const std::string_view path = trim(line.substr(eq + 1));
    return path.empty() ? defaultPath(com) : std::string(path);
  }
  return defaultPath(com);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string path = [] {
    const std::string p = scratchPath("ports");
    ::setenv("RK_PORTS", p.c_str(), 1);
    for (int com = 0; com <= 17; ++com)
      ::unsetenv(("RK_COM" + std::to_string(com)).c_str());
    return p;
  }();
  const std::string_view map(reinterpret_cast<const char *>(data), size);
  writeFileText(path, map);
  for (int com = 0; com <= 17; ++com) {
    const std::string got = platform::comDevicePath(com);
    const std::string wanted = expectedPath(map, com);
    FUZZ_CHECK(got == wanted, "COM" + std::to_string(com) + " maps to \"" + got +
                                  "\", expected \"" + wanted + "\"");
  }
  return 0;
}
