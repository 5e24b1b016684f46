// librk.so in a C program without a toolkit: a transfer with no owner window
// brings neither Qt nor the progress module into the process; one with an
// owner loads the module, which shows nothing there, and ends the same way.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "qvzsim.h"
#include "tests/link/transfer_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/rk_test_env.h"

namespace {

// The probe's "key: value" lines.
std::map<std::string, std::string> probe(const std::string &local, const char *owner) {
  std::vector<std::string> args{"8", "7", local};
  if (owner != nullptr) args.emplace_back(owner);
  const rktest::RunResult r = rktest::run(RK_TRANSFER_PROBE_PATH, args);
  EXPECT_EQ(r.status, 0) << r.out;
  std::map<std::string, std::string> lines;
  std::istringstream in(r.out);
  for (std::string line; std::getline(in, line);) {
    const auto colon = line.find(": ");
    if (colon != std::string::npos) lines[line.substr(0, colon)] = line.substr(colon + 2);
  }
  return lines;
}

class ToolkitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(line.start()) << line.error();
    qvzsim::SensorOptions options;
    options.address = 7;
    ASSERT_TRUE(line.addSensor(options).has_value()) << line.error();
    rktest::mapComPort(8, line.slavePath());
    rktest::writeFile(local, rktest::randomBytes(2048, 5));
  }

  qvzsim::Line line;
  rktest::TempDir tmp;
  const std::string local = tmp.file("image.bin");
};

TEST_F(ToolkitTest, NoOwnerLoadsNoToolkit) {
  auto out = probe(local, nullptr);
  EXPECT_EQ(out["send"], "00000000");
  EXPECT_EQ(out["receive"], "00000000");
  EXPECT_EQ(out["same"], "yes");
  EXPECT_EQ(out["qt"], "no");
  EXPECT_EQ(out["dbus"], "no");
  EXPECT_EQ(out["module"], "no");
}

TEST_F(ToolkitTest, AnOwnerLoadsTheModuleAndEndsTheSame) {
  auto out = probe(local, "owner");
  EXPECT_EQ(out["send"], "00000000");
  EXPECT_EQ(out["receive"], "00000000");
  EXPECT_EQ(out["same"], "yes");
  EXPECT_EQ(out["module"], "yes");
}

}  // namespace
