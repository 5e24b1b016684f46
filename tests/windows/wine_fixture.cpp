#include "tests/windows/wine_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace winetest {

std::string env(const char *name) {
  const char *v = std::getenv(name);
  return v != nullptr ? v : "";
}

std::string windowsPath(const std::string &linuxPath) {
  std::string p = "Z:" + linuxPath;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

namespace {

// Makes dosdevices/com<n> a link to target for the first n of 1..16 whose
// link is free, so that tests running at once in one prefix never share a
// port; a link left dangling by a test that was killed is taken over.
int mapComPort(const std::string &prefix, const std::string &target, std::string &link) {
  namespace fs = std::filesystem;
  for (int n = 1; n <= 16; ++n) {
    const std::string path = prefix + "/dosdevices/com" + std::to_string(n);
    std::error_code ec;
    if (fs::is_symlink(fs::symlink_status(path, ec)) && !fs::exists(path, ec)) fs::remove(path, ec);
    if (::symlink(target.c_str(), path.c_str()) == 0) {
      link = path;
      return n;
    }
  }
  return 0;
}

std::atomic<int> testNumber{0};

}  // namespace

void WineTest::SetUp() {
  ASSERT_FALSE(env("RK_WINE_BIN").empty()) << "RK_WINE_BIN names the Windows programs";
  ASSERT_FALSE(env("WINEPREFIX").empty()) << "WINEPREFIX names the Wine prefix";
  ASSERT_TRUE(line.start()) << line.error();
  qvzsim::SensorOptions o;
  o.serialNumber = 4321;
  sensor = line.addSensor(o);
  ASSERT_TRUE(sensor.has_value()) << line.error();
  sensor->setNoise(0);
  com = mapComPort(env("WINEPREFIX"), line.slavePath(), link_);
  ASSERT_NE(com, 0) << "no free COM port in " << env("WINEPREFIX");
  port = static_cast<uint32_t>(com - 1);
  // The named objects of this test's processes are theirs alone (Wine
  // passes the environment on to Windows programs).
  const std::string suffix =
      ".wine." + std::to_string(::getpid()) + "." + std::to_string(testNumber.fetch_add(1));
  ::setenv("RK_IPC_SUFFIX", suffix.c_str(), 1);
}

void WineTest::TearDown() {
  if (!link_.empty()) ::unlink(link_.c_str());
}

namespace {

// wine PROGRAM ARGS..., its standard error appended to $RK_WINE_LOG: the
// processes Wine starts beside a program (its desktop, say) inherit it and
// live on after the test, which must not wait for them.
std::vector<std::string> wineCommand(const std::string &program,
                                     const std::vector<std::string> &args) {
  std::vector<std::string> all{"-c", R"(exec wine "$@" 2>>"${RK_WINE_LOG:-/dev/null}")", "wine",
                               program};
  all.insert(all.end(), args.begin(), args.end());
  return all;
}

}  // namespace

std::unique_ptr<rktest::ChildProcess> WineTest::helper(const std::string &bin) const {
  return std::make_unique<rktest::ChildProcess>("sh", wineCommand(bin + "/rk_wine_helper.exe", {}));
}

std::unique_ptr<rktest::ChildProcess> WineTest::tableReader() const {
  return std::make_unique<rktest::ChildProcess>(
      "sh", wineCommand(env("RK_WINE_BIN") + "/rk_wine_table.exe", {}));
}

rktest::RunResult WineTest::runProgram(const std::string &exe,
                                       const std::vector<std::string> &args) const {
  return rktest::run("sh", wineCommand(env("RK_WINE_BIN") + "/" + exe, args));
}

std::string WineTest::openCommand(uint32_t baud, uint32_t poll, uint32_t timeout,
                                  uint32_t attempts) const {
  return "open " + std::to_string(port) + " " + std::to_string(baud) + " " + std::to_string(poll) +
         " " + std::to_string(timeout) + " " + std::to_string(attempts);
}

std::string WineTest::onPort(const std::string &cmd, const std::string &rest) const {
  return cmd + " " + std::to_string(port) + " " + rest;
}

bool WineTest::heard(int function, uint64_t count, std::chrono::milliseconds timeout) {
  return sensor->waitForRequests(function, count, timeout);
}

}  // namespace winetest
