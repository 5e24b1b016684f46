// A transfer given an owner window in a program whose progress module is
// missing (RK_PROGRESS_MODULE names no file): no window, and the same result.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <QWidget>
#include <fstream>

#include "rk.h"
#include "tests/link/transfer_fixture.h"
#include "tests/support/pty_device.h"
#include "tests/support/rk_blocks.h"
#include "tests/support/rk_test_env.h"

namespace {

using rktest::Bytes;
using rktest::FileBytes;

constexpr uint32_t kPort = 6;  // COM7

bool moduleMapped() {
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    if (line.find("librk-progress-qt") != std::string::npos) return true;
  }
  return false;
}

TEST(ProgressModuleAbsent, TransfersRunWithoutAWindow) {
  rktest::TempDir tmp;
  // Declared before the device, whose thread reads it until the device is gone.
  const FileBytes served = rktest::randomBytes(1500, 3);
  rktest::PtyDevice dev;
  rktest::mapComPort(7, dev.path());
  RkParamBlock b = rktest::defaultBlock();
  b.PollInterval = 10;
  ASSERT_EQ(RK_Open(kPort, &b), RK_OK);
  dev.setHandler([&served](const Bytes &q) { return rktest::fileDeviceReply(q, served); });

  QWidget owner;
  bool sawWindow = false;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout,
                   [&] { sawWindow = sawWindow || owner.findChild<QDialog *>() != nullptr; });
  look.start(0);
  const std::string local = tmp.file("got.bin");
  EXPECT_EQ(RK_ReceiveFile(kPort, 1, &owner, "f", local.c_str()), RK_OK);
  EXPECT_EQ(rktest::readFile(local), served);
  EXPECT_EQ(RK_SendFile(kPort, 1, &owner, "f", local.c_str()), RK_OK);
  EXPECT_FALSE(sawWindow);
  EXPECT_FALSE(moduleMapped());
  RK_Close(kPort);
}

}  // namespace
