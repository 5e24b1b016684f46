// What the tests and benchmarks of qvzctl run it against: qvzsim processes,
// each with its sensors on a pseudo-terminal that rk knows as COM<n>, driven
// through their control commands; and qvzctl itself as a process, its
// standard output and error taken apart.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/rk_test_env.h"

extern char **environ;

namespace clitest {

namespace fs = std::filesystem;

// A directory of the test's own, removed with it.
class ScratchDir {
 public:
  ScratchDir() {
    static int n = 0;
    path_ = fs::temp_directory_path() /
            ("qvzctl_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(path_);
  }
  ~ScratchDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir &) = delete;
  ScratchDir &operator=(const ScratchDir &) = delete;
  std::string operator/(const std::string &name) const { return (path_ / name).string(); }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

// qvzsim in a process of its own, its line linked at `link` and mapped to
// COM<com> for rk (in this process and the processes it starts).
class SimProcess {
 public:
  SimProcess(int com, const std::string &link, const std::vector<std::string> &sensors)
      : com_(com), link_(link) {
    std::vector<std::string> args{"--link", link, "--restart-ms", "200"};
    for (const std::string &s : sensors) {
      args.push_back("--sensor");
      args.push_back(s);
    }
    child_ = std::make_unique<rktest::ChildProcess>(QVZSIM_EXE, args);
    if (child_->readLine().empty()) throw std::runtime_error("qvzsim did not start");
    rktest::mapComPort(com, link);
    command("noise 0");
  }
  ~SimProcess() {
    child_->send("quit");
    child_->wait();
    ::unsetenv(("RK_COM" + std::to_string(com_)).c_str());
  }
  SimProcess(const SimProcess &) = delete;
  SimProcess &operator=(const SimProcess &) = delete;

  const std::string &link() const { return link_; }

  // The answer of a control command, without its final "ok"; throws on
  // "error: ...".
  std::vector<std::string> command(const std::string &c) {
    child_->send(c);
    std::vector<std::string> lines;
    for (;;) {
      std::string line = child_->readLine();
      if (line == "ok") return lines;
      if (line.empty() || line.starts_with("error")) {
        throw std::runtime_error("qvzsim " + c + ": " + line);
      }
      lines.push_back(line);
    }
  }
  // strtof: a register that holds an integer reads as a tiny subnormal float.
  float holdingFloat(int reg) {
    return std::strtof(command("float " + std::to_string(reg)).at(0).c_str(), nullptr);
  }
  // The 32-bit field at reg, from the raw registers ("16 0x0037 55").
  uint32_t holdingField(int reg) {
    const std::vector<std::string> lines = command("holding " + std::to_string(reg) + " 2");
    const auto word = [&](size_t i) {
      return static_cast<uint32_t>(
          std::stoul(lines.at(i).substr(lines.at(i).find("0x")), nullptr, 16));
    };
    return word(0) | word(1) << 16;
  }
  // A line "key value" of `status`.
  std::string status(const std::string &key) {
    for (const std::string &line : command("status")) {
      if (line.starts_with(key + " ")) return line.substr(key.size() + 1);
    }
    return {};
  }
  // Requests of function fn the sensor heard.
  int requests(int fn) {
    for (const std::string &line : command("requests")) {
      if (line.starts_with("function " + std::to_string(fn) + " "))
        return std::stoi(line.substr(line.rfind(' ') + 1));
    }
    return 0;
  }

 private:
  int com_;
  std::string link_;
  std::unique_ptr<rktest::ChildProcess> child_;
};

// Another program that holds a device with an exclusive lock, as a terminal
// program would.
class Holder {
 public:
  explicit Holder(const std::string &path)
      : child_("flock", std::vector<std::string>{"-x", "-n", "-o", path, "cat"}) {
    if (child_.ask("held") != "held") throw std::runtime_error(path + " could not be locked");
  }

 private:
  rktest::ChildProcess child_;
};

struct Ran {
  int code = -1;
  std::string out, err;
};

// Runs a program to its end (killed after `limit`), with `input` on its
// standard input.
inline Ran runProgram(const std::string &program, const std::vector<std::string> &args,
                      const std::string &input = {},
                      std::chrono::seconds limit = std::chrono::seconds(120)) {
  ::signal(SIGPIPE, SIG_IGN);
  int in[2], out[2], err[2];
  if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC))
    throw std::runtime_error("no pipe");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err[1], 2);
  std::vector<char *> argv{const_cast<char *>(program.c_str())};
  for (const std::string &a : args)
    argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  ::close(err[1]);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  [[maybe_unused]] const ssize_t written = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  Ran r;
  const auto end = std::chrono::steady_clock::now() + limit;
  pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  std::string *into[2] = {&r.out, &r.err};
  int open = 2;
  while (open > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    if (::poll(fds, 2, static_cast<int>(left.count())) <= 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
      char buf[4096];
      const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        into[i]->append(buf, static_cast<size_t>(n));
      } else {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  for (const pollfd &p : fds) {
    if (p.fd >= 0) ::close(p.fd);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}

inline Ran qvzctl(const std::vector<std::string> &args, const std::string &input = {}) {
  return runProgram(QVZCTL_EXE, args, input);
}

}  // namespace clitest
