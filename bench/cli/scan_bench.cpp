// qvzctl scan against silent ports: pseudo-terminals that nobody answers.
//   1. Eight silent ports scanned at once against one (target: at most 1.15
//      times as long; the search dialog tries one combination at a time, so
//      eight ports would take eight times as long).
//   2. What a silent address costs at 9600 bit/s with --timeout 50 (target:
//      at most the time-out plus 15 ms), from scans of 1-247 and of one
//      address.
//   3. The time to scan addresses 1-247 at 9600 bit/s with a 50 ms time-out.
// The program runs as it would on a bench: the qvzctl executable.
//   cli_scan_bench [repetitions]
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "tests/cli/cli_bench.h"

namespace {

constexpr int kPorts = 8;
constexpr int kTimeoutMs = 50;

// Pseudo-terminals whose other end reads what is sent and never answers.
class SilentPorts {
 public:
  SilentPorts() {
    for (int com = 1; com <= kPorts; ++com) {
      int master = -1, slave = -1;
      char name[128];
      if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        std::exit(1);
      }
      // The slave stays open here as well as in rk: a master whose slave
      // has closed reports a hang-up at every poll.
      slaves_.push_back(slave);
      masters_.push_back(master);
      rktest::mapComPort(com, name);
    }
    drain_ = std::thread([this] {
      std::vector<pollfd> fds;
      for (int m : masters_)
        fds.push_back({m, POLLIN, 0});
      char buf[512];
      while (!stop_) {
        if (::poll(fds.data(), fds.size(), 50) <= 0) continue;
        for (const pollfd &p : fds) {
          if (p.revents & POLLIN) [[maybe_unused]]
            ssize_t n = ::read(p.fd, buf, sizeof buf);
        }
      }
    });
  }
  ~SilentPorts() {
    stop_ = true;
    drain_.join();
    for (int fd : masters_)
      ::close(fd);
    for (int fd : slaves_)
      ::close(fd);
  }

 private:
  std::vector<int> masters_;
  std::vector<int> slaves_;
  std::atomic<bool> stop_{false};
  std::thread drain_;
};

// Seconds of one scan; exits when the scan does not end as a silent one.
double scan(const std::string &ports, const std::string &addresses) {
  const auto start = std::chrono::steady_clock::now();
  const clitest::Ran r =
      clitest::qvzctl({"scan", "--ports", ports, "--speeds", "9600", "--addresses", addresses,
                       "--timeout", std::to_string(kTimeoutMs)});
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (r.code != 2) {
    std::fprintf(stderr, "scan %s %s: exit %d\n%s", ports.c_str(), addresses.c_str(), r.code,
                 r.err.c_str());
    std::exit(1);
  }
  return s;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char **argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  SilentPorts ports;

  std::vector<double> one, eight;
  for (int i = 0; i < repetitions; ++i) {
    one.push_back(scan("1", "1-40"));
    eight.push_back(scan("1-8", "1-40"));
  }
  const double ratio = median(eight) / median(one);
  std::printf("silent ports, 40 addresses at 9600 bit/s, --timeout %d (median of %d):\n",
              kTimeoutMs, repetitions);
  std::printf("  1 port  %.3f s\n  8 ports %.3f s at once\n  ratio   %.3f (target <= 1.15) %s\n",
              median(one), median(eight), ratio, ratio <= 1.15 ? "ok" : "MISSED");

  std::vector<double> single, full;
  for (int i = 0; i < repetitions; ++i) {
    single.push_back(scan("1", "1"));
    full.push_back(scan("1", "1-247"));
  }
  const double perAddressMs = (median(full) - median(single)) / 246.0 * 1000.0;
  std::printf("one port at 9600 bit/s, --timeout %d:\n", kTimeoutMs);
  std::printf("  a silent address  %.1f ms = time-out + %.1f ms (target <= +15 ms) %s\n",
              perAddressMs, perAddressMs - kTimeoutMs,
              perAddressMs - kTimeoutMs <= 15.0 ? "ok" : "MISSED");
  std::printf("  addresses 1-247   %.2f s (the program started, the scan, its end)\n",
              median(full));
  return 0;
}
