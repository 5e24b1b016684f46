/*
 * Builds a PortInfo for one COM number by resolving the mapped path to its node, then reading
 * several sources without opening that node. It reads sysfs for the driver, latency timer and USB
 * identity, the by-id directory for a stable name, each process's fd directory for openers, and
 * the locks table for flocks. inspectPort runs these helpers in turn on one PortInfo. The openers
 * and locks steps both add to holders through addHolder, which keeps one entry per pid. Every path
 * comes from SystemRoots, so a test tree can replace /sys and /proc. lineSpeed opens the node only
 * to read its output speed, and latencyHint turns a latency above 1 ms into advice.
 */
#include "cli/port_info.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace cli {

namespace fs = std::filesystem;

namespace {

// Returns the first line without its newline; a missing or unreadable file leaves the stream
// failed and the result empty.
std::string firstLine(const fs::path &file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

// Any error, such as a dangling link or a missing file, yields an empty string, which callers read
// as "no node" or "no match".
std::string canonicalOf(const fs::path &p) {
  std::error_code ec;
  const fs::path c = fs::canonical(p, ec);
  return ec ? std::string() : c.string();
}

// Returns the existing entry for pid, or appends one whose command is read from <proc>/<pid>/comm.
// The reference points into holders and is valid only until the next append.
Holder &addHolder(PortInfo &p, const SystemRoots &roots, int pid) {
  for (Holder &h : p.holders) {
    if (h.pid == pid) return h;
  }
  return p.holders.emplace_back(
      Holder{pid, firstLine(fs::path(roots.proc) / std::to_string(pid) / "comm"), {}});
}

// Processes whose descriptors lead to the device (those the user may see).
void findOpeners(PortInfo &p, const SystemRoots &roots) {
  // The error_code overloads turn an unreadable directory, or a process that cannot be listed or
  // has exited, into an empty loop instead of an exception.
  std::error_code ec;
  for (const fs::directory_entry &proc : fs::directory_iterator(roots.proc, ec)) {
    const std::string name = proc.path().filename().string();
    // Only all-digit names are processes; entries such as self or locks are skipped.
    if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
    std::error_code fdError;
    for (const fs::directory_entry &fd : fs::directory_iterator(proc.path() / "fd", fdError)) {
      std::error_code linkError;
      // p.path is canonical, so it is compared directly with the path each fd link reports.
      if (fs::read_symlink(fd.path(), linkError).string() == p.path) {
        const int pid = std::stoi(name);
        // The inspecting process itself is left out. The break stops at the first matching
        // descriptor, so a process with several descriptors on the node is added once.
        if (pid != static_cast<int>(::getpid())) addHolder(p, roots, pid);
        break;
      }
    }
  }
}

// flock and other locks on the device node: /proc/locks names it by the
// device and inode of the node ("FLOCK ADVISORY WRITE <pid> 00:05:87 0 EOF").
void findLocks(PortInfo &p, const SystemRoots &roots) {
  struct stat st {};
  // The pair /proc/locks prints is the filesystem device holding the node plus the node's inode;
  // without stat nothing can match.
  if (::stat(p.path.c_str(), &st) != 0) return;
  std::ifstream in(fs::path(roots.proc) / "locks");
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string id, type, mode, access, pid, where;
    fields >> id >> type;
    if (type == "->") continue;  // a waiter, not a holder
    fields >> mode >> access >> pid >> where;
    unsigned major = 0, minor = 0;
    unsigned long long inode = 0;
    // The field is hex major, hex minor and decimal inode; for example "00:05:87" gives 0, 5 and
    // 87. Lines that do not parse are skipped.
    if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
    if (major != ::major(st.st_dev) || minor != ::minor(st.st_dev) || inode != st.st_ino) continue;
    const int holder = std::atoi(pid.c_str());
    if (holder <= 0 || holder == static_cast<int>(::getpid())) continue;
    // A WRITE lock counts as exclusive and any other as shared. Both the port-wide lock and the
    // holder's lock only move up, so a later shared line never lowers an exclusive one.
    const std::string kind = access == "WRITE" ? "exclusive" : "shared";
    if (p.lock != "exclusive") p.lock = kind;
    Holder &h = addHolder(p, roots, holder);
    if (h.lock != "exclusive") h.lock = kind;
  }
}

// Driver, USB identity and latency timer of a tty from sysfs.
void readSysfs(PortInfo &p, const SystemRoots &roots) {
  // The sysfs entry is named after the node's file name; for example /dev/ttyUSB0 gives
  // <sys>/class/tty/ttyUSB0.
  const fs::path tty = fs::path(roots.sys) / "class/tty" / fs::path(p.path).filename();
  std::error_code ec;
  if (!fs::exists(tty / "device", ec)) return;  // a pseudo-terminal has no device
  // On failure read_symlink returns an empty path, which leaves the driver empty.
  p.driver = fs::read_symlink(tty / "device/driver", ec).filename().string();
  if (p.driver == "ftdi_sio") {
    // An empty read leaves latencyMs unset rather than 0, which keeps the hint and the text output
    // silent.
    const std::string t = firstLine(tty / "device/latency_timer");
    if (!t.empty()) p.latencyMs = std::atoi(t.c_str());
  }
  // The USB device is the first directory above the tty's that has a vendor id.
  const std::string dev = canonicalOf(tty / "device");
  // The walk stops at the sysfs root, at the filesystem root, or at once when canonicalOf failed
  // and gave an empty path. A tty with no idVendor above it keeps empty USB fields.
  const fs::path top = canonicalOf(roots.sys);
  for (fs::path d = dev; !d.empty() && d != top && d != d.parent_path(); d = d.parent_path()) {
    if (fs::exists(d / "idVendor", ec)) {
      p.usbVendor = firstLine(d / "idVendor");
      p.usbProduct = firstLine(d / "idProduct");
      p.usbSerial = firstLine(d / "serial");
      break;
    }
  }
}

// Takes the first by-id link whose target resolves to the node; a missing directory leaves byId
// empty.
void findById(PortInfo &p, const SystemRoots &roots) {
  std::error_code ec;
  for (const fs::directory_entry &e : fs::directory_iterator(roots.byId, ec)) {
    if (canonicalOf(e.path()) == p.path) {
      p.byId = e.path().string();
      return;
    }
  }
}

}  // namespace

// An empty or unresolvable device returns at once with exists false and only com and device set.
// holders is sorted by pid at the end, so the output does not depend on /proc's listing order.
PortInfo inspectPort(int com, const std::string &device, const SystemRoots &roots) {
  PortInfo p;
  p.com = com;
  p.device = device;
  p.path = device.empty() ? std::string() : canonicalOf(device);
  p.exists = !p.path.empty();
  if (!p.exists) return p;
  readSysfs(p, roots);
  findById(p, roots);
  findOpeners(p, roots);
  findLocks(p, roots);
  std::sort(p.holders.begin(), p.holders.end(),
            [](const Holder &a, const Holder &b) { return a.pid < b.pid; });
  return p;
}

std::optional<uint32_t> lineSpeed(const std::string &path) {
  // O_NONBLOCK keeps open from waiting for carrier, and O_NOCTTY keeps the port from becoming the
  // controlling terminal. Nothing is written, and the descriptor is closed right after tcgetattr.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  termios t{};
  const bool ok = ::tcgetattr(fd, &t) == 0;
  ::close(fd);
  if (!ok) return std::nullopt;
  struct Rate {
    speed_t code;
    uint32_t baud;
  };
  // Only these eleven codes map to a rate; any other output speed, such as B50, gives nothing.
  static constexpr Rate kRates[] = {{B1200, 1200},     {B2400, 2400},     {B4800, 4800},
                                    {B9600, 9600},     {B19200, 19200},   {B38400, 38400},
                                    {B57600, 57600},   {B115200, 115200}, {B230400, 230400},
                                    {B460800, 460800}, {B921600, 921600}};
  const speed_t code = ::cfgetospeed(&t);
  for (const Rate &r : kRates) {
    if (r.code == code) return r.baud;
  }
  return std::nullopt;
}

std::string latencyHint(const PortInfo &p) {
  // There is no hint when the timer is unknown or 1 ms or less; for example 16 gives a hint and 1
  // gives none. The hint names the usb-serial sysfs file by the node's file name, such as ttyUSB0.
  if (!p.latencyMs || *p.latencyMs <= 1) return {};
  const std::string name = fs::path(p.path).filename().string();
  return "задержка FTDI " + std::to_string(*p.latencyMs) +
         " мс: каждый ответ датчика приходит до " + std::to_string(*p.latencyMs) +
         " мс позже; уменьшите ее: echo 1 | sudo tee /sys/bus/usb-serial/devices/" + name +
         "/latency_timer";
}

}  // namespace cli
