// qvzctl ports: the COM numbers the port map or the defaults give, with what
// sysfs and /proc tell about each device. Nothing is opened.
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/json.h"
#include "cli/port_info.h"
#include "platform/port_map.h"

namespace cli {

namespace {

// The range walked, COM1 to COM16, matches the one the help text names.
constexpr int kComCount = 16;

// Joins holders as "command (pid N)" separated by commas, and adds a tag inside the parentheses
// for an exclusive or shared lock. An unreadable comm shows as "?".
std::string holdersText(const PortInfo &p) {
  std::string text;
  for (const Holder &h : p.holders) {
    if (!text.empty()) text += ", ";
    text += (h.command.empty() ? std::string("?") : h.command) + " (pid " + std::to_string(h.pid);
    if (h.lock == "exclusive") text += ", монопольно";
    if (h.lock == "shared") text += ", через rk";
    text += ")";
  }
  return text;
}

void writeText(std::ostream &out, const PortInfo &p) {
  // Three spaces after COM1-COM9 and two after COM10-COM16 keep the device paths in one column.
  out << "COM" << p.com << (p.com < 10 ? "   " : "  ") << p.device;
  if (!p.exists) {
    out << "  нет устройства\n";
    return;
  }
  // The resolved node is shown only when the mapped path leads to another name, such as a link.
  if (p.path != p.device) out << " -> " << p.path;
  if (!p.driver.empty()) out << "  " << p.driver;
  if (!p.usbVendor.empty()) {
    out << "  USB " << p.usbVendor << ":" << p.usbProduct;
    if (!p.usbSerial.empty()) out << " серийный " << p.usbSerial;
  }
  if (p.latencyMs) out << "  задержка " << *p.latencyMs << " мс";
  // held() is true for either listed holders or a port-wide lock, so a lock whose holder is this
  // process alone still reads as busy.
  out << "  " << (p.held() ? "занят: " + holdersText(p) : std::string("свободен")) << "\n";
  if (!p.byId.empty()) out << "       " << p.byId << "\n";
  if (const std::string hint = latencyHint(p); !hint.empty()) out << "       " << hint << "\n";
}

void writeJson(Json &j, const PortInfo &p) {
  j.beginObject().member("com", p.com).member("device", p.device).member("exists", p.exists);
  // Empty strings are written as JSON null, so scripts test for absence rather than for "".
  const auto orNull = [&](std::string_view key, const std::string &v) {
    j.key(key);
    if (v.empty()) {
      j.null();
    } else {
      j.value(v);
    }
  };
  orNull("path", p.path);
  orNull("byId", p.byId);
  orNull("driver", p.driver);
  j.key("usb");
  if (p.usbVendor.empty()) {
    j.null();
  } else {
    j.beginObject().member("vendor", p.usbVendor).member("product", p.usbProduct);
    orNull("serial", p.usbSerial);
    j.endObject();
  }
  j.member("latencyTimer", p.latencyMs).member("held", p.held());
  orNull("lock", p.lock);
  j.key("holders").beginArray();
  for (const Holder &h : p.holders) {
    j.beginObject().member("pid", h.pid).member("command", h.command);
    orNull("lock", h.lock);
    j.endObject();
  }
  j.endArray().endObject();
}

}  // namespace

// Every COM is inspected, and without --all only existing ports are written. The array is always
// opened and closed, so --json with no existing port prints an empty array. Without --json, j is
// built but never printed.
int runPorts(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"all"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("ports не принимает аргументов");
    return kUsage;
  }
  Json j;
  j.beginArray();
  for (int com = 1; com <= kComCount; ++com) {
    const PortInfo p = inspectPort(com, platform::comDevicePath(com));
    if (!p.exists && !args.has("all")) continue;
    if (args.has("json")) {
      writeJson(j, p);
    } else {
      writeText(console.out, p);
    }
  }
  j.endArray();
  if (args.has("json")) console.out << j.str();
  console.out << std::flush;
  return kDone;
}

}  // namespace cli
