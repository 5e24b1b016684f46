// The Wine tests' fixture: a simulated sensor on a pseudo-terminal that
// Wine's COM port mapping (dosdevices/com<n> of the Wine prefix) points at,
// and the Windows programs of one build run under Wine.
//
// Environment (set by CTest, see CMakeLists.txt):
//   WINEPREFIX        the Wine prefix
//   RK_WINE_BIN       the Windows programs and rk.dll of the architecture under test
//   RK_WINE_OTHER_BIN those of the other architecture, when it was built too
//   RK_WINE_ARTIFACTS where pictures of windows go
//   RK_WINE_LOG       where Wine's own messages go
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qvzsim.h"
#include "tests/support/child_process.h"

namespace winetest {

std::string env(const char *name);

// The path of a Linux file as a Windows program sees it (drive Z: is /).
std::string windowsPath(const std::string &linuxPath);

class WineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // rk_wine_helper.exe of the build under test (or of another one).
  std::unique_ptr<rktest::ChildProcess> helper(const std::string &bin = env("RK_WINE_BIN")) const;
  // rk_wine_table.exe of the build under test.
  std::unique_ptr<rktest::ChildProcess> tableReader() const;
  // Runs a program of the build under test to its end.
  rktest::RunResult runProgram(const std::string &exe, const std::vector<std::string> &args) const;

  // "open PORT ..." for this test's port.
  std::string openCommand(uint32_t baud = 57600, uint32_t poll = 20, uint32_t timeout = 200,
                          uint32_t attempts = 3) const;
  // A command for this test's port: "read" -> "read PORT ...".
  std::string onPort(const std::string &cmd, const std::string &rest) const;

  // Waits until the sensor heard count requests of function.
  bool heard(int function, uint64_t count,
             std::chrono::milliseconds timeout = std::chrono::seconds(20));

  qvzsim::Line line;
  std::optional<qvzsim::Sensor> sensor;  // address 1, 57600 bit/s, serial number 4321
  int com = 0;                           // the COM number mapped to the line
  uint32_t port = 0;                     // com - 1

 private:
  std::string link_;  // dosdevices/com<n>
};

}  // namespace winetest
