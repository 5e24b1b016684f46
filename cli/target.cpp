/*
 * Turns a command line's --port, --id or --ini options into a Target: COM number, speed, device
 * path and link (identification string and address). A port name or device path is mapped to
 * COM1-COM16, and the string is built from the speed with speedTable's timing. An --id string is
 * parsed as given. With neither, IdStr and DeviceId come from the INI file. Conflicting options
 * are refused before anything is read, and describe gives the one-line text of messages.
 */
#include "cli/target.h"

#include <cctype>
#include <cstdio>
#include <filesystem>

#include "app/startup_config.h"
#include "device/speed_table.h"
#include "platform/ini.h"
#include "platform/port_map.h"
#include "platform/process.h"

namespace cli {

namespace {

// Only COM1 to COM16 are mapped to devices, and only they are accepted.
constexpr int kComCount = 16;
constexpr uint32_t kDefaultBaud = 57600;
constexpr long long kDefaultAddress = 1;
// Poll interval and time-out of a built identification string when the speed has no row in
// speedTable.
constexpr uint32_t kDefaultStepMs = 100;
constexpr uint32_t kDefaultTimeoutMs = 300;

// If resolving fails, for example for a missing file, the path is kept as given so the comparison
// still runs on the literal text.
std::string canonical(const std::string &path) {
  std::error_code ec;
  const std::filesystem::path p = std::filesystem::canonical(path, ec);
  return ec ? path : p.string();
}

// The fields of an identification string, read as rk reads it.
bool parseIdString(const std::string &id, int &com, uint32_t &baud) {
  char name[256] = {};
  unsigned b = 0, poll = 0, timeout = 0;
  if (std::sscanf(id.c_str(), "%255[^,],%d,%u,%u,%u", name, &com, &b, &poll, &timeout) != 5)
    return false;
  if (std::string_view(name).size() != 6) return false;
  for (int i = 0; i < 6; ++i) {
    const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
    if (c != "rk.dll"[i]) return false;
  }
  baud = b;
  return com >= 1 && com <= kComCount;
}

// Without --address the address is 1; a given one must lie in 1-247.
std::optional<uint8_t> addressOption(const Args &args, std::string &error) {
  const auto text = args.value("address");
  if (!text) return static_cast<uint8_t>(kDefaultAddress);
  const auto a = parseInteger(*text, 1, 247);
  if (!a) {
    error = "адрес --address " + *text + ": ожидается число от 1 до 247";
    return std::nullopt;
  }
  return static_cast<uint8_t>(*a);
}

}  // namespace

std::string Target::describe() const {
  std::string text = "COM" + std::to_string(com);
  if (!device.empty()) text += " (" + device + ")";
  return text + ", " + std::to_string(baud) + " бит/с, адрес " + std::to_string(link.address);
}

// A speed with no row falls back to 100 and 300 ms, so COM 3 then gives
// "rk.dll,3,<speed>,100,300".
std::string idStringFor(int com, uint32_t baud) {
  const int row = device::speedRowOf(baud);
  const uint32_t step = row >= 0 ? device::speedTable[row].stepMs : kDefaultStepMs;
  const uint32_t timeout = row >= 0 ? device::speedTable[row].timeoutMs : kDefaultTimeoutMs;
  return "rk.dll," + std::to_string(com) + "," + std::to_string(baud) + "," + std::to_string(step) +
         "," + std::to_string(timeout);
}

// "COM5", "com5" and "5" all give 5, but the prefix is stripped only when something follows it. A
// text with a '/' is matched against each COM's device path, both as given and canonically, so a
// symbolic link also matches.
std::optional<int> comNumberOf(const std::string &port) {
  std::string_view p = port;
  if (p.size() > 3 && (p.substr(0, 3) == "COM" || p.substr(0, 3) == "com")) p.remove_prefix(3);
  if (const auto n = parseInteger(p, 1, kComCount)) return static_cast<int>(*n);
  if (port.find('/') == std::string::npos) return std::nullopt;
  const std::string wanted = canonical(port);
  for (int com = 1; com <= kComCount; ++com) {
    const std::string path = platform::comDevicePath(com);
    if (!path.empty() && (path == port || canonical(path) == wanted)) return com;
  }
  return std::nullopt;
}

SentunePaths sentunePaths() {
  const std::string exe = platform::executablePath();
  // The sentune directory beside the executable is the base from which app::choosePaths picks the
  // INI path.
  const std::filesystem::path sentune = std::filesystem::path(exe).parent_path() / "sentune";
  const app::Paths paths = app::choosePaths(sentune.string());
  return {paths.iniPath, paths.dataDir};
}

std::optional<Target> resolveTarget(const Args &args, std::string &error) {
  Target t;
  const auto port = args.value("port");
  const auto id = args.value("id");
  if (port && id) {
    error = "укажите либо --port, либо --id";
    return std::nullopt;
  }
  if ((port || id) && args.value("ini")) {
    error = "--ini нужен, только когда датчик берется из INI-файла, без --port и --id";
    return std::nullopt;
  }
  if (!port && !id && (args.value("baud") || args.value("address"))) {
    error = "--baud и --address задают датчик вместе с --port или --id";
    return std::nullopt;
  }
  if (port) {
    const auto com = comNumberOf(*port);
    // A text without '/' has the wrong form; a path that no COM maps to gets instructions for
    // mapping it instead.
    if (!com && port->find('/') == std::string::npos) {
      error = "порт " + *port + ": ожидается COM1-COM16 или путь к устройству";
      return std::nullopt;
    }
    if (!com) {
      error = "порт " + *port +
              " не сопоставлен ни одному из COM1-COM16: задайте RK_COM<n>=" + *port +
              " или строку COM<n>=" + *port + " в файле портов (~/.config/rk/ports)";
      return std::nullopt;
    }
    t.com = *com;
    t.baud = kDefaultBaud;
    if (const auto b = args.value("baud")) {
      const auto v = parseInteger(*b, 1, 4000000);
      if (!v) {
        error = "скорость --baud " + *b + ": ожидается число бит/с, например 57600";
        return std::nullopt;
      }
      t.baud = static_cast<uint32_t>(*v);
    }
    t.link.idStr = idStringFor(t.com, t.baud);
  } else if (id) {
    if (args.value("baud")) {
      error = "скорость входит в строку --id; --baud с ней не задается";
      return std::nullopt;
    }
    if (!parseIdString(*id, t.com, t.baud)) {
      error = "строка идентификации --id \"" + *id +
              "\": ожидается rk.dll,<COM>,<скорость>,<интервал>,<тайм-аут>, COM от 1 до 16";
      return std::nullopt;
    }
    t.link.idStr = *id;
  }
  // --address counts only together with --port or --id; from the INI file DeviceId is used, and it
  // is 0 when the key is missing.
  if (port || id) {
    const auto address = addressOption(args, error);
    if (!address) return std::nullopt;
    t.link.address = *address;
  } else {
    t.iniPath = args.value("ini").value_or(sentunePaths().iniPath);
    t.link.idStr = platform::iniReadString(t.iniPath, "SETTINGS", "IdStr", "");
    t.link.address =
        static_cast<uint8_t>(platform::iniReadInt(t.iniPath, "SETTINGS", "DeviceId", 0));
    if (t.link.idStr.empty()) {
      error = "датчик не задан: в " + t.iniPath +
              " нет IdStr; укажите --port COM<n> [--baud N] [--address A] или найдите датчик "
              "командой qvzctl scan";
      return std::nullopt;
    }
    if (!parseIdString(t.link.idStr, t.com, t.baud)) {
      error = "IdStr=\"" + t.link.idStr + "\" в " + t.iniPath + " не читается";
      return std::nullopt;
    }
  }
  // The device path can be empty, and describe then leaves it out.
  t.device = platform::comDevicePath(t.com);
  return t;
}

}  // namespace cli
