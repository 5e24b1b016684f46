// A second (third, ...) process for the port-sharing tests. It reads
// commands from its standard input, one a line, and answers each with one
// line on its standard output:
//   open PORT BAUD POLL TIMEOUT   -> result code of RK_Open
//   read PORT ADDRESS             -> result code of reading register 0 (function 3)
//   get PORT ADDRESS REGISTER     -> result code and value of reading that register
//   baud PORT                     -> BaudRate of RK_GetParamBlock
//   close PORT                    -> result code of RK_Close
//   delete PORT ADDRESS NAME      -> result code of RK_DeleteFile
//   send PORT ADDRESS NAME LOCAL  -> result code of RK_SendFile (no window)
//   fork                          -> 0 once a forked child returned from main
//                                    (and unloaded its copy of the library)
//   spawn                         -> the pid of a forked child that outlives
//                                    this process; on SIGTERM it returns from
//                                    main (and unloads its copy of the library)
//   burst PORT ADDRESS REGISTER COUNT THREADS
//                                 -> "FAILED WRONG": THREADS threads at once,
//                                    each writing (its number, a sequence) to
//                                    two holding registers of its own from
//                                    REGISTER on (function 16) and reading them
//                                    back (function 3), COUNT times: exchanges
//                                    that failed, and read-backs that differed
//   exit                          -> returns from main (the library unloads)
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "rk.h"
#include "tests/support/rk_blocks.h"

namespace {

struct Burst {
  std::atomic<uint32_t> failed{0};
  std::atomic<uint32_t> wrong{0};
};

void burstThread(uint32_t port, uint32_t address, uint32_t reg, uint32_t count, uint16_t number,
                 Burst &totals) {
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t out[2] = {number, static_cast<uint16_t>(i)};
    uint16_t in[2] = {0, 0};
    if (RK_Exchange(port, address, 16, reg, 2, out) != RK_OK) ++totals.failed;
    if (RK_Exchange(port, address, 3, reg, 2, in) != RK_OK) {
      ++totals.failed;
    } else if (in[0] != out[0] || in[1] != out[1]) {
      ++totals.wrong;
    }
  }
}

}  // namespace

int main() {
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    uint32_t port = 0;
    in >> cmd >> port;
    uint32_t result = 0;
    if (cmd == "open") {
      RkParamBlock b = rktest::defaultBlock();
      in >> b.BaudRate >> b.PollInterval >> b.ReplyTimeout;
      result = RK_Open(port, &b);
    } else if (cmd == "read") {
      uint32_t address = 1;
      in >> address;
      uint16_t value = 0;
      result = RK_Exchange(port, address, 3, 0, 1, &value);
    } else if (cmd == "get") {
      uint32_t address = 1, reg = 0;
      in >> address >> reg;
      uint16_t value = 0;
      result = RK_Exchange(port, address, 3, reg, 1, &value);
      std::cout << result << ' ' << value << std::endl;
      continue;
    } else if (cmd == "baud") {
      RkParamBlock b{};
      b.Size = sizeof b;
      RK_GetParamBlock(port, &b);
      result = b.BaudRate;
    } else if (cmd == "delete") {
      uint32_t address = 1;
      std::string name;
      in >> address >> name;
      result = RK_DeleteFile(port, address, nullptr, name.c_str());
    } else if (cmd == "send") {
      uint32_t address = 1;
      std::string name, local;
      in >> address >> name >> local;
      result = RK_SendFile(port, address, nullptr, name.c_str(), local.c_str());
    } else if (cmd == "burst") {
      uint32_t address = 1, reg = 0, count = 0, threads = 1;
      in >> address >> reg >> count >> threads;
      Burst totals;
      std::vector<std::thread> running;
      for (uint32_t t = 0; t < threads; ++t) {
        running.emplace_back(burstThread, port, address, reg + 2 * t, count,
                             static_cast<uint16_t>(t + 1), std::ref(totals));
      }
      for (std::thread &t : running)
        t.join();
      std::cout << totals.failed << ' ' << totals.wrong << std::endl;
      continue;
    } else if (cmd == "close") {
      result = RK_Close(port);
    } else if (cmd == "exit") {
      return 0;
    } else if (cmd == "fork") {
      const pid_t child = ::fork();
      if (child == 0) return 0;
      int status = 0;
      ::waitpid(child, &status, 0);
      result = WIFEXITED(status) ? static_cast<uint32_t>(WEXITSTATUS(status)) : 1000u;
    } else if (cmd == "spawn") {
      if (::fork() == 0) {
        // The child answers, so that SIGTERM is blocked before anyone knows
        // its pid.
        sigset_t term;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, nullptr);
        std::cout << ::getpid() << std::endl;
        int signal = 0;
        ::sigwait(&term, &signal);
        return 0;
      }
      continue;
    }
    std::cout << result << std::endl;
  }
  return 0;
}
