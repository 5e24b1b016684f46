// What the system says about a serial port, read from sysfs and /proc
// without opening the port: its stable name, driver, USB identity, the FTDI
// latency timer, and which other programs have it open or locked.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cli {

struct Holder {
  int pid = 0;
  std::string command;  // /proc/<pid>/comm
  std::string lock;     // its flock on the device: "exclusive", "shared" (rk's users) or empty
};

struct PortInfo {
  int com = 0;
  std::string device;  // the path the port map gives
  bool exists = false;
  std::string path;  // the device node it leads to
  std::string byId;  // its name under /dev/serial/by-id, or empty
  std::string
      driver;  // "ftdi_sio", "cp210x", "serial8250", ...; empty for none (a pseudo-terminal)
  std::string usbVendor, usbProduct, usbSerial;  // "0403", "6001"; empty when not USB
  std::optional<int> latencyMs;                  // FTDI adapters: the latency timer
  std::vector<Holder> holders;                   // other processes with the device open or locked
  std::string lock;  // "exclusive", "shared" or empty: a flock on the device
  bool held() const { return !holders.empty() || !lock.empty(); }
};

// Where the system's tables are; tests put a tree of their own in place.
struct SystemRoots {
  std::string sys = "/sys";
  std::string proc = "/proc";
  std::string byId = "/dev/serial/by-id";
};

// The port COM<com> at `device`, as seen now. Nothing is opened.
PortInfo inspectPort(int com, const std::string &device, const SystemRoots &roots = {});

// The speed the device's line is set to now, read without changing it (a
// port that other programs share through rk runs at the speed its first
// user set); nothing when it cannot be read.
std::optional<uint32_t> lineSpeed(const std::string &path);

// The one-line advice for an FTDI adapter whose latency timer is above 1 ms,
// empty otherwise.
std::string latencyHint(const PortInfo &p);

}  // namespace cli
