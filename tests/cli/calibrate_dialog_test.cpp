// qvzctl calibrate s --points against the program's own calibration: the
// same points give the same coefficient file, byte for byte, whether the
// technician takes them in the channel S dialog or hands them to qvzctl.
// sentune's main window runs in this process, qvzctl in processes of its
// own beside it, both on one simulated sensor.
#include <gtest/gtest.h>

#include <QTest>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/globals.h"
#include "app/main_window.h"
#include "calibration/config_chooser.h"
#include "calibration/config_s.h"
#include "dialogs/numeric_edit.h"
#include "records/store.h"
#include "resources/config_dialog.h"
#include "resources/gap_calibration_dialog.h"
#include "resources/main_dialog.h"
#include "tests/cli/cli_bench.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/sim_bench.h"

namespace {

using namespace resources;
using testsupport::waitUntil;

constexpr int kOnlineMs = 30000;
constexpr uint16_t kInVoltageUs = 20;
// The reference gaps of the S points as the INI file gives them by default.
constexpr const char *kGaps[] = {"0.00", "0.40", "0.90", "1.60", "2.30",
                                 "3.05", "3.80", "4.55", "5.30", "6.05"};

std::string readFile(const std::string &path) {
  std::string text;
  if (FILE *f = std::fopen(path.c_str(), "rb")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
      text.append(buf, n);
    std::fclose(f);
  }
  return text;
}

class CalibrateLikeTheDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    bench =
        std::make_unique<testsupport::SimBench>(testsupport::SimBench::Options{.restartMs = 200});
    bench->sensor().setNoise(0.0);
    // qvzctl installed beside sentune: it takes sentune's INI file and Data
    // directory, as sentune itself would.
    qvzctl = bench->dir() + "/qvzctl";
    std::filesystem::copy_file(QVZCTL_EXE, qvzctl);
    // And the maker of its certificates, installed beside it.
    std::filesystem::copy_file(CERTIFICATE_EXE, bench->dir() + "/sentune-certificate");
    window = std::make_unique<app::CSentuneDlg>(bench->exePath(), "/calibr /send");
    window->show();
    ASSERT_TRUE(waitUntil(
        [&] { return app::theDevice->snapshot().online && window->isItemEnabled(kCalibrate); },
        kOnlineMs));
  }
  void TearDown() override {
    window.reset();
    bench.reset();
  }

  // The sensor's Us at a bench gap, as the dialog's Us edit shows it.
  float usAt(double gap) {
    bench->sensor().setGap(gap);
    const std::array<uint16_t, 32> in = bench->sensor().measure();
    return std::bit_cast<float>(static_cast<uint32_t>(in[kInVoltageUs]) |
                                static_cast<uint32_t>(in[kInVoltageUs + 1]) << 16);
  }

  // The dialog path: "Калибровка...", channel S, "S" at each point with the
  // bench at its gap, OK, OK, the coefficient file saved as `file` and sent.
  void calibrateInTheDialog(const std::vector<int> &points, const std::string &file) {
    prompts.fileAnswers = {QString::fromStdString(file)};
    bool chooserSeen = false;
    testsupport::whenModal<calibration::CConfig>(
        [&](calibration::CConfig &chooser) {
          ASSERT_TRUE(waitUntil([&] { return chooser.isItemEnabled(kConfigCalibrateS); }));
          bool dialogSeen = false;
          testsupport::whenModal<calibration::CConfigS>(
              [&](calibration::CConfigS &s) {
                for (int i : points) {
                  const float us = usAt(std::stod(kGaps[i]));
                  ASSERT_TRUE(
                      waitUntil([&] { return s.control<dialogs::CEdit1>(kGapUs)->value() == us; },
                                kOnlineMs));
                  QTest::mouseClick(s.item(kGapTake0 + i), Qt::LeftButton);
                }
                QTest::mouseClick(s.item(1), Qt::LeftButton);
              },
              &dialogSeen);
          QTest::mouseClick(chooser.item(kConfigCalibrateS), Qt::LeftButton);
          EXPECT_TRUE(dialogSeen);
          QTest::mouseClick(chooser.item(1), Qt::LeftButton);
        },
        &chooserSeen);
    QTest::mouseClick(window->item(kCalibrate), Qt::LeftButton);
    EXPECT_TRUE(chooserSeen);
  }

  std::unique_ptr<testsupport::SimBench> bench;
  std::unique_ptr<app::CSentuneDlg> window;
  std::string qvzctl;
  testsupport::ScriptedPrompts prompts;
  testsupport::PromptsScope promptsScope{prompts};
};

TEST_F(CalibrateLikeTheDialog, SamePointsSameTableBytes) {
  // Five points, out of order and with gaps between them, as a technician
  // might take them; the file holds each point's reference and its Us.
  const std::vector<int> points{6, 0, 2, 9, 4};
  const std::string pointsFile = bench->dir() + "/points.csv";
  {
    std::ofstream out(pointsFile);
    out << "# reference gap mm, Us V\n";
    for (int i : points) {
      char line[64];
      std::snprintf(line, sizeof line, "%s, %.9g\n", kGaps[i],
                    static_cast<double>(usAt(std::stod(kGaps[i]))));
      out << line;
    }
  }

  // qvzctl first, while the sensor still holds its factory tables: the file
  // goes where sentune would put it, into Data/<number>/.
  clitest::Ran r =
      clitest::runProgram(qvzctl, {"calibrate", "s", "--points", pointsFile, "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  const std::string marker = "\"file\": \"";
  const size_t at = r.out.find(marker);
  ASSERT_NE(at, std::string::npos) << r.out;
  const std::string qvzctlFile =
      r.out.substr(at + marker.size(), r.out.find('"', at + marker.size()) - at - marker.size());
  EXPECT_EQ(std::filesystem::path(qvzctlFile).parent_path().string(), bench->dir() + "/Data/1234");
  EXPECT_TRUE(QRegularExpression("/\\d{8}_\\d{4}\\.cf$")
                  .match(QString::fromStdString(qvzctlFile))
                  .hasMatch())
      << qvzctlFile;

  // Then the dialog with the same points.
  const std::string dialogFile = bench->dir() + "/dialog.cf";
  calibrateInTheDialog(points, dialogFile);
  const std::string dialogBytes = readFile(dialogFile);
  ASSERT_EQ(dialogBytes.size(), 6144u);
  EXPECT_EQ(readFile(qvzctlFile), dialogBytes);

  // The sensor now serves the dialog's tables. qvzctl again, with --send:
  // the same table once more, sent, and the sensor serves exactly that file.
  const std::vector<uint8_t> served = bench->sensor().tableImage();
  ASSERT_EQ(std::string(served.begin(), served.end()), dialogBytes);
  r = clitest::runProgram(
      qvzctl, {"calibrate", "s", "--points", pointsFile, "--send", "--cf", bench->dir() + "/sent"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("table.bin отправлен в датчик и проверен"), std::string::npos) << r.out;
  const std::vector<uint8_t> now = bench->sensor().tableImage();
  EXPECT_EQ(std::string(now.begin(), now.end()), dialogBytes);

  // Both sends left a record, the dialog's and qvzctl's: the same points and
  // the same table.
  const std::vector<std::string> files = records::recordFiles(bench->dir() + "/Data/1234/records");
  ASSERT_EQ(files.size(), 2u);
  records::Record byDialog, byQvzctl;
  ASSERT_TRUE(records::readRecordFile(files[0], byDialog));
  ASSERT_TRUE(records::readRecordFile(files[1], byQvzctl));
  EXPECT_TRUE(byDialog.calibration.program.starts_with("sentune "));
  EXPECT_TRUE(byQvzctl.calibration.program.starts_with("qvzctl "));
  ASSERT_TRUE(byDialog.calibration.table && byQvzctl.calibration.table);
  EXPECT_EQ(byQvzctl.calibration.table->checksum, byDialog.calibration.table->checksum);
  ASSERT_EQ(byDialog.calibration.channels.size(), 1u);
  ASSERT_EQ(byQvzctl.calibration.channels.size(), 1u);
  // The dialog numbers a point by its reference gap, qvzctl by its line in
  // the file: the same pairs, in another order.
  const auto pairs = [](const records::Record &record) {
    std::vector<std::pair<double, double>> p;
    for (const records::Point &pt : record.calibration.channels[0].points)
      p.emplace_back(pt.reference, pt.voltage.value_or(-1));
    std::sort(p.begin(), p.end());
    return p;
  };
  EXPECT_EQ(pairs(byDialog), pairs(byQvzctl));
  EXPECT_EQ(pairs(byDialog).size(), points.size());
  EXPECT_TRUE(std::filesystem::exists(records::certificatePath(files[1])));
}

}  // namespace
