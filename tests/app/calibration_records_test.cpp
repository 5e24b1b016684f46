// The record each calibration leaves, end to end through the real main window
// against a simulated sensor and the simulated E-140 module: an S
// calibration on the simulated bench at ten gaps with three verifications
// after the tables were sent; a three-component axis; a current output; and
// calibrations that sent nothing, which leave none. The certificates are read
// back with poppler's tools and rendered to pictures in artifacts/.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/globals.h"
#include "app/main_window.h"
#include "calibration/config3k.h"
#include "calibration/config_chooser.h"
#include "calibration/config_dac.h"
#include "calibration/config_s.h"
#include "calibration/config_w.h"
#include "dialogs/numeric_edit.h"
#include "records/store.h"
#include "resources/config3k_dialog.h"
#include "resources/config_dialog.h"
#include "resources/dac_dialog.h"
#include "resources/gap_calibration_dialog.h"
#include "resources/kw_calibration_dialog.h"
#include "resources/main_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_prompts.h"
#include "tests/support/sim_bench.h"

namespace {

using namespace resources;
using testsupport::SimBench;
using testsupport::waitUntil;

// Bound on every wait in this file: the sensor coming online after a start or a restart, a control
// becoming enabled, a record or a verification appearing in its file.
constexpr int kSlowMs = 30000;
// Input registers of the simulated sensor; each float spans the named register and the one after
// it, so the next free index is two higher.
constexpr uint16_t kInValueSZ = 0;
constexpr uint16_t kInValueWX = 2;
constexpr uint16_t kInVoltageUs = 20;
// Reference gaps, in mm, of the ten S points; index i is taken with button kGapTake0 + i, so the
// order must match the dialog's point rows.
constexpr double kReferenceGaps[] = {0.00, 0.40, 0.90, 1.60, 2.30, 3.05, 3.80, 4.55, 5.30, 6.05};
// The simulated module's reference: a sine of 1 V peak at 160 Hz, its RMS
// value in volts, and the displacement, um, of a bench that vibrates with it.
const double kModuleVolts = 1.0 / std::sqrt(2.0);
// The argument is already an RMS voltage. Worked number: omega = 2·π·160 ≈ 1005.3 rad/s and omega²
// ≈ 1.0107e6, so kModuleVolts ≈ 0.7071 V gives 0.7071·1e7 / 1.0107e6 ≈ 7.00 um, the displacement
// the W tests put on the bench.
double benchDisplacement(double volts) {
  const double omega = 2.0 * 3.141592625 * 160.0;
  return volts * 10.0 * 1e6 / (omega * omega);
}

// Reads a float from the sensor's inputs as they are at this call, so it must follow any setGap,
// setVibration or setVelocity it should reflect; reg + 1 must stay below 32.
float inputFloat(const qvzsim::Sensor &s, uint16_t reg) {
  const std::array<uint16_t, 32> in = s.measure();
  // Low word first: registers 0x0000 at reg and 0x3F80 at reg + 1 combine to 0x3F800000, which is
  // 1.0f.
  return std::bit_cast<float>(static_cast<uint32_t>(in[reg]) | static_cast<uint32_t>(in[reg + 1])
                                                                   << 16);
}

// CRC-16/MODBUS, the sensor's checksum of a file, computed here on its own.
uint16_t crc16(const std::vector<uint8_t> &bytes) {
  // Starts from all ones, so an empty vector returns 0xFFFF unchanged.
  uint16_t crc = 0xFFFF;
  for (uint8_t b : bytes) {
    crc ^= b;
    // Eight right shifts per byte, least significant bit first, folding in the constant whenever a
    // one bit falls out.
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

// What a command prints on its standard output, and its exit status.
std::string run(const std::string &command, int *status = nullptr) {
  // An empty string when popen fails; then *status keeps whatever value the caller put there.
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    // pclose gives the wait status, so 0 means the command ran and exited with 0.
    const int rc = ::pclose(p);
    if (status) *status = rc;
  }
  return out;
}

// The number of pages poppler reads in a PDF; 0 when it reads none.
int pdfPages(const std::string &pdf) {
  // Starts at -1 so that a failed popen, which leaves status untouched, is also counted as "no
  // pages".
  int status = -1;
  const std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null", &status);
  const size_t at = info.find("Pages:");
  // A nonzero exit or output without the "Pages:" field both count as an unreadable PDF.
  if (status != 0 || at == std::string::npos) return 0;
  // Skips the six characters of "Pages:"; atoi passes the spaces after it and stops at the end of
  // the number.
  return std::atoi(info.c_str() + at + 6);
}

// The certificate's pages as pictures among the screenshots, for a person
// to look at: <artifacts>/<name>-1.png, ..., and the record beside them,
// <artifacts>/<name>.json.
void savePages(const std::string &pdf, const std::string &name) {
  // SENTUNE_TEST_ARTIFACTS is a path macro given at build time; the directory is made if it does
  // not exist yet.
  const std::filesystem::path dir = SENTUNE_TEST_ARTIFACTS;
  std::filesystem::create_directories(dir);
  // A certificate that now has fewer pages than in an earlier run would otherwise leave that run's
  // later pictures beside the new ones.
  for (int page = 1; page <= 9; ++page)  // pages of an earlier run
    std::filesystem::remove(dir / (name + "-" + std::to_string(page) + ".png"));
  int status = -1;
  // The last argument is an output prefix; pdftoppm adds the page number and .png to it at 100
  // dpi.
  run("pdftoppm -r 100 -png '" + pdf + "' '" + (dir / name).string() + "'", &status);
  EXPECT_EQ(status, 0) << "pdftoppm " << pdf;
  // The record is expected beside its certificate with the same stem; copy_file throws when it is
  // missing, which ends the test with an error.
  std::filesystem::path json = pdf;
  json.replace_extension(".json");
  std::filesystem::copy_file(json, dir / (name + ".json"),
                             std::filesystem::copy_options::overwrite_existing);
}

// On a read failure the test goes on with a default Record and a non-fatal failure logged, so
// later checks fail on empty fields instead of crashing.
records::Record readRecord(const std::string &path) {
  records::Record r;
  std::string error;
  // The reader's own error text goes into the failure message next to the path.
  EXPECT_TRUE(records::readRecordFile(path, r, &error)) << path << ": " << error;
  return r;
}

void click(ui::Dialog &d, int id) {
  QWidget *w = d.item(id);
  ASSERT_NE(w, nullptr) << id;
  // Waits for the control to become enabled rather than requiring it at once, since buttons here
  // enable only after the sensor has answered; an ASSERT failure returns from click alone, not
  // from its caller.
  ASSERT_TRUE(waitUntil([&] { return w->isEnabled(); }, kSlowMs)) << id;
  QTest::mouseClick(w, Qt::LeftButton);
}

void enter(ui::Dialog &d, int id, const QString &typed) {
  // enterText reports false when the control did not take the focus, and then nothing was typed.
  EXPECT_TRUE(testsupport::enterText(d.item(id), typed)) << "no focus in " << id;
}

// Wraps a dialog act so that an act that returned early, such as an ASSERT failing inside it,
// still ends the modal dialog, letting the click that opened it return.
template <class T>
std::function<void(T &)> closingAfter(std::function<void(T &)> act) {
  return [act = std::move(act)](T &d) {
    act(d);
    if (!d.isEnded()) {
      ADD_FAILURE() << "the dialog " << d.windowTitle().toStdString() << " was left open";
      // Ends with 2, the same id the tests click for Cancel, so a broken act cancels rather than
      // accepts.
      d.endDialog(2);
    }
  };
}

// Each test calls start itself because the sensor type and the command-line switches differ
// between tests; TearDown then handles whatever start created.
class CalibrationRecords : public ::testing::Test {
 protected:
  void start(int type, const char *switches) {
    // restartMs keeps the sensor's simulated restarts short so that tests which restart it finish
    // within kSlowMs.
    bench = std::make_unique<SimBench>(SimBench::Options{.type = type, .restartMs = 200});
    // Noise is off so that a reading taken here equals, bit for bit, what the dialogs show and
    // what the records store; exact float comparisons below rely on it.
    sensor().setNoise(0.0);
    // Who calibrates, as the INI file names them.
    std::ofstream(bench->iniPath(), std::ios::app) << "[RECORDS]\nOperator=Иванов И. И.\n"
                                                      "Workstation=стенд 1\n";
    // Made only after the INI lines are appended, so the window starts with the [RECORDS] section
    // already in place.
    window = std::make_unique<app::CSentuneDlg>(bench->exePath(), switches);
    window->show();
    ASSERT_TRUE(waitReady());
  }
  void TearDown() override {
    // The window goes first, while the simulated sensor it talks to still exists.
    window.reset();
    bench.reset();
  }

  qvzsim::Sensor &sensor() { return bench->sensor(); }
  ::testing::AssertionResult waitReady() {
    // Readiness needs the simulator out of its restart, the device snapshot online,
    // "Калибровка..." enabled and a non-empty S reading, which the window shows only after its own
    // refresh saw the sensor online.
    if (waitUntil(
            [&] {
              // The window's own refresh has seen the sensor online: it
              // shows a reading only then and clears it while offline.
              return !sensor().status().restarting && app::theDevice->snapshot().online &&
                     window->isItemEnabled(kCalibrate) &&
                     !window->itemText(kValueSZ).trimmed().isEmpty();
            },
            kSlowMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "not ready: " << window->itemText(kLastError).toStdString();
  }
  // 1234 is the simulated sensor's number; one test makes this path a file to break record
  // writing.
  std::string recordsDir() const { return bench->dir() + "/Data/1234/records"; }
  std::vector<std::string> recordFiles() const { return records::recordFiles(recordsDir()); }

  // "Калибровка...": `act` runs in the dialog of class T it opens.
  template <class T>
  void calibrate(std::function<void(T &)> act) {
    bool found = false;
    // The handler is registered before the click because the click blocks inside the modal dialog
    // until it ends; found stays false when no dialog of class T opened.
    testsupport::whenModal<T>(closingAfter<T>(std::move(act)), &found);
    QTest::mouseClick(window->item(kCalibrate), Qt::LeftButton);
    EXPECT_TRUE(found);
  }
  template <class T>
  static void inDialog(ui::Dialog &owner, int button, std::function<void(T &)> act) {
    // Enabled first: the dialog's watcher must not wait inside this wait.
    ASSERT_TRUE(waitUntil([&] { return owner.isItemEnabled(button); }, kSlowMs)) << button;
    bool found = false;
    testsupport::whenModal<T>(closingAfter<T>(std::move(act)), &found);
    click(owner, button);
    EXPECT_TRUE(found);
  }
  // The bench at `gap`, shown by the S dialog (or by the W dialog, its Us
  // and W).
  ::testing::AssertionResult moveTo(ui::Dialog &d, double gap, int usEdit = kGapUs,
                                    int valueEdit = kGapValue, uint16_t valueInput = kInValueSZ) {
    // The expected values are sampled right after the gap is set; the dialog must then show
    // exactly these values, which requires noise off.
    sensor().setGap(gap);
    const float us = inputFloat(sensor(), kInVoltageUs);
    const float s = inputFloat(sensor(), valueInput);
    // Both the Us edit and the value edit must match; the defaults fit the S dialog, and the W
    // tests pass the Kw edits and input WX.
    if (waitUntil(
            [&] {
              return d.control<dialogs::CEdit1>(usEdit)->value() == us &&
                     d.control<dialogs::CEdit1>(valueEdit)->value() == s;
            },
            kSlowMs))
      return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the dialog does not show gap " << gap;
  }

  std::unique_ptr<SimBench> bench;
  std::unique_ptr<app::CSentuneDlg> window;
  // Declared before promptsScope, so the scope is built after the scripted prompts exist and is
  // destroyed before them.
  testsupport::ScriptedPrompts prompts;
  testsupport::PromptsScope promptsScope{prompts};
};

TEST_F(CalibrationRecords, ChannelSCalibratedAndVerifiedLeavesACertificate) {
  start(qvzsim::kGapVibration, "/calibr");
  // What the sensor reads at each reference gap with its factory table.
  std::vector<float> oldReadings;
  for (double g : kReferenceGaps) {
    sensor().setGap(g);
    oldReadings.push_back(inputFloat(sensor(), kInValueSZ));
  }

  const std::string file = bench->dir() + "/Data/s.cf";
  prompts.fileAnswers = {QString::fromStdString(file)};
  // The single message after the send is answered Yes, which is what opens the certificate and
  // adds one entry to prompts.documents.
  prompts.messageAnswers = {ui::kIdYes};  // open the certificate
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigS>(chooser, kConfigCalibrateS, [&](calibration::CConfigS &s) {
      for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(moveTo(s, kReferenceGaps[i]));
        click(s, kGapTake0 + i);
      }
      click(s, 1);
    });
    click(chooser, 1);
  });
  // A table image of 6144 bytes in the sensor shows the send happened; a cancelled send would
  // leave no record to check.
  ASSERT_EQ(sensor().tableImage().size(), 6144u) << "the tables were sent";
  std::vector<std::string> files = recordFiles();
  ASSERT_EQ(files.size(), 1u);
  const std::string json = files[0];
  // The certificate's path is derived from the record's path; savePages relies on the reverse, the
  // .json beside the .pdf.
  const std::string pdf = records::certificatePath(json);
  // The technician was told where, and the certificate opened on Yes.
  ASSERT_EQ(prompts.messages.size(), 1u);
  const QString told = prompts.messages[0].text;
  // The message must name the records folder, the calibration number and a verdict of "not
  // determined", since no verification exists yet.
  EXPECT_TRUE(told.contains(QString::fromStdString(recordsDir())) &&
              told.contains(QString::fromStdString(readRecord(json).calibration.number)) &&
              told.contains("заключение: не определен"))
      << told.toStdString();
  ASSERT_EQ(prompts.documents.size(), 1u);
  EXPECT_EQ(prompts.documents[0].toStdString(), pdf);
  {
    // The same message in the desktop's own message box, for a picture.
    const testsupport::ScriptedPrompts::Message &m = prompts.messages[0];
    // Takes out the scripted prompts, keeping them for 933, so that ui::prompts() shows a real
    // QMessageBox with the same text for the screenshot.
    ui::Prompts *scripted = ui::setPrompts(nullptr);
    bool shown = false;
    testsupport::whenModal<QMessageBox>(
        [](QMessageBox &box) {
          EXPECT_TRUE(
              testsupport::saveScreenshot(&box, QStringLiteral("calibration_record_message")));
          // Answering No makes message() return kIdNo, checked below.
          QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton);
        },
        &shown);
    EXPECT_EQ(ui::prompts().message(window.get(), m.text, m.caption, m.icon, m.buttons), ui::kIdNo);
    EXPECT_TRUE(shown);
    ui::setPrompts(scripted);
  }
  // Before any verification the record has no as-left readings and its verdict is Pending.
  records::Record r = readRecord(json);
  EXPECT_EQ(r.asLeft.size(), 0u);
  EXPECT_EQ(records::overallVerdict(r), records::Verdict::Pending);
  // The record as first written, kept to check later that verifications only append to it.
  const std::string written = [&] {
    std::ifstream in(json);
    std::stringstream t;
    t << in.rdbuf();
    return t.str();
  }();

  // Verification: the chooser again, three gaps typed as references against
  // the live reading.
  const double verifyGaps[] = {1.0, 2.5, 4.0};
  prompts.messages.clear();
  // No here means the certificate is not opened again, which leaves prompts.documents at one
  // entry.
  prompts.messageAnswers = {ui::kIdNo};
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigS>(chooser, kConfigCalibrateS, [&](calibration::CConfigS &s) {
      size_t n = 0;
      for (double g : verifyGaps) {
        ASSERT_TRUE(moveTo(s, g));
        // Each Enter on a typed reference appends one as-left reading to the same record; the wait
        // for n entries keeps the next gap from being set before the previous reading is stored.
        enter(s, kGapReference, QString::number(g, 'f', 2));
        ++n;
        ASSERT_TRUE(waitUntil([&] { return readRecord(json).asLeft.size() == n; }, kSlowMs))
            << "reading " << n << " recorded";
      }
      // Both dialogs are cancelled, so nothing is sent and the sensor never restarts.
      click(s, 2);
    });
    click(chooser, 2);
  });
  EXPECT_EQ(sensor().status().restarts, 0u) << "a verification changes nothing in the sensor";
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(prompts.messages[0].text.contains("добавлены показания после калибровки: 3"))
      << prompts.messages[0].text.toStdString();
  EXPECT_EQ(prompts.documents.size(), 1u) << "No: not opened again";
  EXPECT_EQ(recordFiles().size(), 1u) << "a verification makes no new record";

  r = readRecord(json);
  const records::Calibration &c = r.calibration;
  EXPECT_EQ(c.kind, records::Kind::Tables);
  EXPECT_EQ(c.operatorName, "Иванов И. И.");
  EXPECT_EQ(c.workstation, "стенд 1");
  EXPECT_EQ(c.sensor.number, 1234);
  EXPECT_EQ(c.sensor.type, 1);
  EXPECT_EQ(c.sensor.port, "COM1");
  EXPECT_EQ(c.sensor.baud, 57600);
  ASSERT_TRUE(c.table.has_value());
  EXPECT_EQ(c.table->path, file);
  EXPECT_EQ(c.table->size, 6144u);
  // The stored checksum must be that of the table the sensor now holds, computed independently by
  // crc16 above.
  EXPECT_EQ(c.table->checksum, crc16(sensor().tableImage())) << "the table the sensor holds";
  ASSERT_EQ(c.channels.size(), 1u);
  const records::Channel &s = c.channels[0];
  EXPECT_EQ(s.name, "S");
  ASSERT_EQ(s.points.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(s.points[i].n, static_cast<int>(i) + 1);
    EXPECT_NEAR(s.points[i].reference, kReferenceGaps[i], 1e-6);
    ASSERT_TRUE(s.points[i].asFound);
    // Compared as floats because the sensor produced floats and the record may hold them widened.
    EXPECT_FLOAT_EQ(static_cast<float>(*s.points[i].asFound), oldReadings[i])
        << "as found: the sensor's reading with its old table";
  }
  ASSERT_TRUE(s.graph && s.graph->computed);
  // The computed S graph keeps 750 samples.
  EXPECT_EQ(s.graph->computed->samples.size(), 750u);
  ASSERT_EQ(r.asLeft.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const records::Verification &v = r.asLeft[i];
    EXPECT_EQ(v.channel, "S");
    EXPECT_NEAR(v.reference, verifyGaps[i], 1e-6);
    sensor().setGap(verifyGaps[i]);
    EXPECT_FLOAT_EQ(static_cast<float>(v.reading), inputFloat(sensor(), kInValueSZ));
    // Each as-left reading must fall within the channel's own tolerance, which is what turns the
    // verdict from Pending to Pass.
    EXPECT_TRUE(records::assess(s.tolerance, v.reference, v.reading).within)
        << v.reading << " against " << v.reference;
  }
  EXPECT_EQ(records::overallVerdict(r), records::Verdict::Pass);
  // What the record held when it was written stays byte for byte.
  std::ifstream in(json);
  std::stringstream now;
  now << in.rdbuf();
  // Everything before the "asLeft" key must be unchanged; if the key were missing, npos would
  // compare the whole files and fail, since readings were added.
  const size_t held = written.find("\n  \"asLeft\": ");
  EXPECT_EQ(now.str().substr(0, held), written.substr(0, held));

  // The certificate: a valid PDF of one or two pages naming the sensor.
  const int pages = pdfPages(pdf);
  EXPECT_GE(pages, 1);
  EXPECT_LE(pages, 2);
  // "-" sends the text to standard output, which run captures; -layout keeps the certificate's
  // line layout.
  const std::string text = run("pdftotext -layout '" + pdf + "' -");
  EXPECT_NE(text.find("QVZ № 1234"), std::string::npos) << text;
  EXPECT_NE(text.find(c.number), std::string::npos);
  // The certificate states the sensor fit, matching the Pass verdict.
  EXPECT_NE(text.find("ГОДЕН"), std::string::npos);
  savePages(pdf, "calibration_certificate");
}

TEST_F(CalibrationRecords, ChannelWCalibratedAgainstTheModuleAndVerified) {
  start(qvzsim::kGapVibration, "/calibr");
  // The bench vibrates with the module's displacement, ≈ 7.00 um, at every gap.
  const double d = benchDisplacement(kModuleVolts);
  sensor().setVibration(d);
  const double gaps[] = {0.6, 1.5, 2.5, 3.5};
  std::vector<float> oldReadings, gapReadings;
  // Old W readings become the as-found values, and S readings the gap each point records.
  for (double g : gaps) {
    sensor().setGap(g);
    oldReadings.push_back(inputFloat(sensor(), kInValueWX));
    gapReadings.push_back(inputFloat(sensor(), kInValueSZ));
  }
  // The dialog's reference must follow the module to within 0.01 um before points are taken or
  // verified, otherwise they would be taken against a stale reference.
  auto followsModule = [&](calibration::CConfigW &w) {
    return waitUntil([&] { return std::abs(w.referenceDisplacement() - d) < 0.01; }, kSlowMs);
  };

  prompts.fileAnswers = {QString::fromStdString(bench->dir() + "/Data/w.cf")};
  prompts.messageAnswers = {ui::kIdNo};
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigW>(chooser, kConfigCalibrateW, [&](calibration::CConfigW &w) {
      ASSERT_TRUE(followsModule(w)) << w.referenceDisplacement() << " against " << d;
      for (int i = 0; i < 4; ++i) {
        // For W, the dialog's Kw edits must show the sensor's Us and its W input at this gap.
        ASSERT_TRUE(moveTo(w, gaps[i], kKwUs, kKwValue, kInValueWX));
        click(w, kKwTake0 + i);
      }
      click(w, 1);
    });
    click(chooser, 1);
  });
  ASSERT_EQ(recordFiles().size(), 1u);
  const std::string json = recordFiles()[0];

  // Verification at two gaps: the module's voltage as shown, confirmed with
  // Enter, against the live W.
  const double verifyGaps[] = {1.0, 3.0};
  prompts.messageAnswers = {ui::kIdNo};
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigW>(chooser, kConfigCalibrateW, [&](calibration::CConfigW &w) {
      ASSERT_TRUE(followsModule(w));
      size_t n = 0;
      for (double g : verifyGaps) {
        ASSERT_TRUE(moveTo(w, g, kKwUs, kKwValue, kInValueWX));
        // The verification reference is the module's voltage as already shown; clicking into the
        // edit and pressing Enter without typing confirms it.
        QWidget *edit = w.item(kKwReferenceVolts);
        QTest::mouseClick(edit, Qt::LeftButton, Qt::NoModifier, QPoint(5, edit->height() / 2));
        QTest::keyClick(edit, Qt::Key_Return);
        ++n;
        ASSERT_TRUE(waitUntil([&] { return readRecord(json).asLeft.size() == n; }, kSlowMs))
            << "reading " << n << " recorded";
      }
      click(w, 2);
    });
    click(chooser, 2);
  });
  EXPECT_EQ(recordFiles().size(), 1u);

  const records::Record r = readRecord(json);
  ASSERT_EQ(r.calibration.channels.size(), 1u);
  const records::Channel &w = r.calibration.channels[0];
  EXPECT_EQ(w.name, "W");
  EXPECT_EQ(w.unit, "um");
  ASSERT_EQ(w.points.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    const records::Point &p = w.points[i];
    EXPECT_EQ(p.source, "e140");
    EXPECT_NEAR(p.reference, d, 0.01);
    ASSERT_TRUE(p.referenceVolts && p.frequency && p.gap && p.value && p.asFound);
    EXPECT_NEAR(*p.referenceVolts, kModuleVolts, 1e-3);
    EXPECT_EQ(*p.frequency, 160.0);
    EXPECT_FLOAT_EQ(static_cast<float>(*p.gap), gapReadings[i]) << "the gap the sensor read";
    EXPECT_FLOAT_EQ(static_cast<float>(*p.asFound), oldReadings[i])
        << "as found: the sensor's reading with its old Kw table";
  }
  // The module, named with its serial number, is among the references.
  bool module = false;
  // Any reference of kind e140 with a serial number and a positive rate satisfies the check.
  for (const records::Reference &ref : r.calibration.references)
    module = module || (ref.kind == "e140" && !ref.serial.empty() && ref.rateHz > 0);
  EXPECT_TRUE(module);
  ASSERT_EQ(r.asLeft.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const records::Verification &v = r.asLeft[i];
    EXPECT_EQ(v.channel, "W");
    EXPECT_EQ(v.source, "e140");
    EXPECT_NEAR(v.reference, d, 0.01);
    sensor().setGap(verifyGaps[i]);
    EXPECT_FLOAT_EQ(static_cast<float>(v.reading), inputFloat(sensor(), kInValueWX));
    EXPECT_TRUE(records::assess(w.tolerance, v.reference, v.reading).within)
        << v.reading << " against " << v.reference;
  }
  EXPECT_EQ(records::overallVerdict(r), records::Verdict::Pass);
  EXPECT_EQ(pdfPages(records::certificatePath(json)), 1);
  savePages(records::certificatePath(json), "calibration_certificate_w");
}

TEST_F(CalibrationRecords, AnAxisOfAThreeComponentSensorLeavesItsRecord) {
  // A three-component sensor opens its own dialog, CConfig3K, from "Калибровка...".
  start(qvzsim::kThreeAxis, "/calibr");
  sensor().setVelocity(qvzsim::Axis::Z, 3.0);
  prompts.messageAnswers = {ui::kIdNo};
  calibrate<calibration::CConfig3K>([&](calibration::CConfig3K &d) {
    enter(d, k3KVoltageZ, "0.5");  // 5 mm/s at 160 Hz
    // Typing 0.5 V must set holding register 4 to 5.0, the reference in mm/s.
    EXPECT_TRUE(waitUntil([&] { return sensor().holdingFloat(4) == 5.0f; }, kSlowMs));
    click(d, k3KCalibrateZ);
    // The record, and a second later the reading as left.
    EXPECT_TRUE(waitUntil(
        [&] {
          // The record and its first as-left reading appear after the axis is calibrated; both
          // conditions are needed because the reading arrives later than the record.
          return recordFiles().size() == 1u && readRecord(recordFiles()[0]).asLeft.size() == 1u;
        },
        kSlowMs));
    // A second reference for the calibrated axis: its reading against it.
    sensor().setVelocity(qvzsim::Axis::Z, 6.0);
    enter(d, k3KVoltageZ, "1");
    EXPECT_TRUE(waitUntil(
        [&] {
          return recordFiles().size() == 1u && readRecord(recordFiles()[0]).asLeft.size() == 2u;
        },
        kSlowMs));
    click(d, 1);
  });
  ASSERT_EQ(recordFiles().size(), 1u);
  const records::Record r = readRecord(recordFiles()[0]);
  EXPECT_EQ(r.calibration.kind, records::Kind::Axis);
  ASSERT_EQ(r.calibration.channels.size(), 1u);
  const records::Channel &z = r.calibration.channels[0];
  EXPECT_EQ(z.name, "Z");
  EXPECT_EQ(z.unit, "mm/s");
  ASSERT_EQ(z.points.size(), 1u);
  EXPECT_FLOAT_EQ(static_cast<float>(z.points[0].reference), 5.0f);
  ASSERT_TRUE(z.points[0].asFound);
  EXPECT_GT(std::abs(*z.points[0].asFound - 5.0), 0.1) << "the axis read off before";
  ASSERT_EQ(z.coefficients.size(), 1u);
  // The coefficient's value after calibration must equal holding register 6 as the sensor holds
  // it.
  EXPECT_EQ(z.coefficients[0].after, sensor().holdingFloat(6)) << "the tare the sensor set";
  ASSERT_EQ(r.asLeft.size(), 2u);
  EXPECT_NEAR(r.asLeft[0].reading, 5.0, 0.05);
  EXPECT_NEAR(r.asLeft[1].reference, 10.0, 1e-4);
  EXPECT_NEAR(r.asLeft[1].reading, 10.0, 0.1);
  EXPECT_EQ(records::overallVerdict(r), records::Verdict::Pass);
  EXPECT_EQ(pdfPages(records::certificatePath(recordFiles()[0])), 1);
  savePages(records::certificatePath(recordFiles()[0]), "calibration_certificate_axis");
}

TEST_F(CalibrationRecords, ACurrentOutputLeavesItsRecord) {
  start(qvzsim::kGapVibration, "/calibr");
  sensor().setGap(2.0);
  sensor().setVibration(150.0);
  // Index 1 is the second current output, the one the kDac2 controls act on.
  auto output2 = [&] { return double(sensor().status().dacCurrentMa[1]); };
  prompts.messageAnswers = {ui::kIdNo};
  QString a, b;
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigDAC>(chooser, kConfigCalibrateDac,
                                      [&](calibration::CConfigDAC &d) {
                                        click(d, kDac2Min);
                                        // The live current with the output driven to its minimum
                                        // is typed in as the measured value; it also becomes that
                                        // point's as-found.
                                        a = QString::number(output2(), 'g', 6);
                                        enter(d, kDac2OutMin, a);
                                        click(d, kDac2Max);
                                        b = QString::number(output2(), 'g', 6);
                                        enter(d, kDac2OutMax, b);
                                        click(d, kDac2Calibrate);
                                        click(d, kDacExit);
                                      });
    click(chooser, 2);
  });
  ASSERT_EQ(recordFiles().size(), 1u);
  const records::Record r = readRecord(recordFiles()[0]);
  EXPECT_EQ(r.calibration.kind, records::Kind::CurrentOutput);
  ASSERT_EQ(r.calibration.channels.size(), 1u);
  const records::Channel &i2 = r.calibration.channels[0];
  ASSERT_EQ(i2.points.size(), 2u);
  // The two points are 4 and 20 mA, hence a tolerance span of 16.
  EXPECT_EQ(i2.points[0].reference, 4.0);
  EXPECT_EQ(i2.points[1].reference, 20.0);
  EXPECT_FLOAT_EQ(static_cast<float>(*i2.points[0].asFound), a.toFloat());
  EXPECT_FLOAT_EQ(static_cast<float>(*i2.points[1].asFound), b.toFloat());
  EXPECT_EQ(i2.tolerance.span, 16.0);
  ASSERT_EQ(i2.coefficients.size(), 2u);
  // The first coefficient's value after calibration must equal holding register 50 in the sensor.
  EXPECT_EQ(i2.coefficients[0].after, sensor().holdingFloat(50)) << "the gain written";
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_TRUE(prompts.messages[0].text.contains("Записан протокол калибровки"));
  EXPECT_EQ(pdfPages(records::certificatePath(recordFiles()[0])), 1);
  savePages(records::certificatePath(recordFiles()[0]), "calibration_certificate_current");
}

// Both rounds cancel the save dialog (no file answers), once after a chooser Cancel and once after
// OK, so no table reaches the sensor and no record may appear.
TEST_F(CalibrationRecords, ACalibrationThatSentNothingLeavesNone) {
  start(qvzsim::kGapVibration, "/calibr");
  // Points taken, S closed with OK, then the chooser cancelled; then the
  // chooser with OK but the save dialog cancelled.
  for (bool chooserOk : {false, true}) {
    SCOPED_TRACE(chooserOk);
    ASSERT_TRUE(waitReady());
    // With no answers left, every save dialog in this round is cancelled.
    prompts.fileAnswers.clear();
    calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
      inDialog<calibration::CConfigS>(chooser, kConfigCalibrateS, [&](calibration::CConfigS &s) {
        for (int i : {2, 4}) {
          ASSERT_TRUE(moveTo(s, kReferenceGaps[i]));
          click(s, kGapTake0 + i);
        }
        click(s, 1);
      });
      click(chooser, chooserOk ? 1 : 2);
    });
  }
  EXPECT_TRUE(recordFiles().empty());
  EXPECT_TRUE(prompts.messages.empty()) << "nothing to report";
  // Sending nothing is not an error, so the last-error line stays empty.
  EXPECT_EQ(window->itemText(kLastError), "");
}

TEST_F(CalibrationRecords, ARecordThatCannotBeWrittenIsShownInTheLastErrorLine) {
  start(qvzsim::kGapVibration, "/calibr");
  // The sensor's folder under Data is a file: no records folder in it.
  std::filesystem::create_directories(bench->dir() + "/Data");
  // A plain file named after the sensor's number makes creating Data/1234/records impossible.
  std::ofstream(bench->dir() + "/Data/1234") << "x";
  // The table file is saved outside Data/1234, so the send itself succeeds and only the record
  // fails.
  prompts.fileAnswers = {QString::fromStdString(bench->dir() + "/s.cf")};
  calibrate<calibration::CConfig>([&](calibration::CConfig &chooser) {
    inDialog<calibration::CConfigS>(chooser, kConfigCalibrateS, [&](calibration::CConfigS &s) {
      for (int i : {1, 5, 8}) {
        ASSERT_TRUE(moveTo(s, kReferenceGaps[i]));
        click(s, kGapTake0 + i);
      }
      click(s, 1);
    });
    click(chooser, 1);
  });
  // A failed record write shows no message box; it appears only in the window's last-error line.
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(waitUntil(
      [&] {
        return window->itemText(kLastError).startsWith("Не удалось записать протокол калибровки");
      },
      kSlowMs))
      << window->itemText(kLastError).toStdString();
}

}  // namespace
