// The main window started for real (INI file, theDevice, theAdc, refresh
// timer) against a simulated sensor, watched through its controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <charconv>
#include <filesystem>
#include <memory>
#include <string>

#include "app/about_dialog.h"
#include "app/globals.h"
#include "app/main_window.h"
#include "resources/main_dialog.h"
#include "search/connect_dialog.h"
#include "tests/support/dialog_driver.h"
#include "tests/support/qt_app.h"
#include "tests/support/rk_test_env.h"
#include "tests/support/sim_bench.h"

namespace {

using namespace resources;
using testsupport::SimBench;
using testsupport::waitUntil;

// Time for a start-up to bring a type-1 sensor online: identification,
// configuration and 27 table requests, on a loaded machine under a sanitizer.
constexpr int kOnlineMs = 30000;

// Fixture holding one simulated bench and one main window. Tests build them through start(), or
// build the bench themselves and call open(). TearDown() destroys the window before the bench, so
// the window's shutdown still has its simulated sensor and files to talk to.
class MainWindow : public ::testing::Test {
 protected:
  // The bench must exist first, because open() takes the executable path from it. The options
  // choose the simulated sensor's kind and, where given, its number.
  void start(const SimBench::Options &o, const std::string &commandLine = "") {
    bench = std::make_unique<SimBench>(o);
    open(commandLine);
  }
  void open(const std::string &commandLine = "") {
    // The command line is passed as one raw string. Switches such as /nd, /send, /calibr and /test
    // are found in it; the switch test below expects them to work even inside
    // "x/ndy/send/calibr/test".
    window = std::make_unique<app::CSentuneDlg>(bench->exePath(), commandLine);
    window->show();  // runs the start-up: theDevice, theAdc, refresh timer
  }
  // The window goes before the bench. Resetting the window is also what clears app::theAdc and
  // app::theDevice, as the last test checks.
  void TearDown() override {
    window.reset();
    bench.reset();
  }

  QString text(int id) const { return window->itemText(id); }
  // The number a field shows (0 when it shows none).
  double number(int id) const {
    // Trimming is needed because from_chars accepts no leading blanks, and W is padded to six
    // characters. If parsing fails, v stays 0: "*****" or an empty box reads as 0, and "  1.52"
    // reads as 1.52.
    const std::string t = text(id).trimmed().toStdString();
    double v = 0;
    std::from_chars(t.data(), t.data() + t.size(), v);
    return v;
  }
  bool shown(int id) const { return window->isItemShown(id); }
  bool enabled(int id) const { return window->isItemEnabled(id); }
  // A live reading: a number in the value field of row S/Z.
  bool live() const {
    // Compiled once. Optional blanks, an optional minus, digits and an optional fraction: "-0.35"
    // is live, while "*****", an empty box or "1e3" are not.
    static const QRegularExpression number(QStringLiteral("^\\s*-?\\d+(\\.\\d+)?$"));
    return number.match(text(kValueSZ)).hasMatch();
  }
  ::testing::AssertionResult waitLive() {
    // Polls live() for up to kOnlineMs. On a timeout, the failure carries the port box and the
    // last error, so a stalled start-up shows where it stopped.
    if (waitUntil([&] { return live(); }, kOnlineMs)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "no live value; port '" << text(kPortBox).toStdString() << "', last error '"
           << text(kLastError).toStdString() << "'";
  }

  // Owned here and released in TearDown(). Tests that run several cases in a loop reset both
  // themselves between cases.
  std::unique_ptr<SimBench> bench;
  std::unique_ptr<app::CSentuneDlg> window;
};

TEST_F(MainWindow, GapAndVibrationSensor) {
  // With only the type given, the bench's defaults provide the COM1, 57600, address 1 and number
  // 1234 checked below.
  start({.type = qvzsim::kGapVibration});
  // Set before waiting, so the first live reading already reflects gap 1.5 and vibration 42.
  bench->sensor().setGap(1.5);
  bench->sensor().setVibration(42.0);
  ASSERT_TRUE(waitLive()) << "last error: " << text(kLastError).toStdString();

  // rk shares ports through a table of this test run's own, never through
  // the one of every rk program on the machine.
  EXPECT_TRUE(std::filesystem::exists("/dev/shm/RK_SHARED_COMS" + rktest::ipcSuffix()));
  // The window must have loaded this bench's own INI file, not one found elsewhere.
  EXPECT_EQ(app::iniPath, bench->iniPath());
  EXPECT_TRUE(std::filesystem::is_directory(bench->dir() + "/Data"));
  EXPECT_EQ(text(kPortBox), "COM1");
  EXPECT_EQ(text(kSpeedBox), "57600");
  EXPECT_EQ(text(kAddressBox), "1");
  EXPECT_EQ(text(kNumberBox), "1234");
  // Firmware shows as digits, a point and exactly two digits, e.g. "3.07".
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\d$").match(text(kFirmwareBox)).hasMatch())
      << text(kFirmwareBox).toStdString();
  EXPECT_EQ(text(kLabelSZ), "S");
  EXPECT_EQ(text(kLabelWX), "W");
  // W has no fraction and is padded to six characters: vibration 42 shows as four blanks plus
  // "42".
  EXPECT_TRUE(QRegularExpression("^\\s*\\d+$").match(text(kValueWX)).hasMatch())
      << "W has no decimals: '" << text(kValueWX).toStdString() << "'";
  EXPECT_EQ(text(kValueWX).size(), 6) << "W is right-aligned in six characters";
  // The tolerance of 0.2 leaves room for the simulated sensor's noise around the set gap of 1.5.
  EXPECT_NEAR(number(kValueSZ), 1.5, 0.2);
  // Labels, values and the ADC reading use the 18-point display font. Status boxes keep the
  // dialog's 12-point font.
  for (int id : {kLabelY, kValueY, kLabelSZ, kValueSZ, kLabelWX, kValueWX, kAdcValue}) {
    EXPECT_EQ(window->item(id)->font().pointSize(), 18) << "display font in " << id;
  }
  EXPECT_EQ(window->item(kStatusSZ)->font().pointSize(), 12) << "the dialog's own font";
  // A type-1 sensor has no Y row and no "Доп. настр." control, so all of these stay hidden.
  for (int id : {kLabelY, kValueY, kStatusY, kMinY, kMaxY, kFlagY, kAdditional}) {
    EXPECT_FALSE(shown(id)) << id;
  }
  const char *labels[] = {"Sп<:", "Sа<:", "Wп:", "Wа:", "Sп>:", "Sа>:"};
  for (int i = 0; i < 6; ++i)
    EXPECT_EQ(text(kSetpointLabel0 + i), labels[i]) << i;
  for (int id : {kReadTables, kWriteTables, kChangeExchange, kSetpoints}) {
    EXPECT_TRUE(enabled(id)) << id;
  }
  // The number 1234 is not 0 and /nd is absent, so the number may not be changed; compare the
  // number-0 case in the switch test.
  EXPECT_FALSE(enabled(kChangeNumber)) << "number 1234 without /nd";
  EXPECT_FALSE(enabled(kCalibrate)) << "without /calibr";
  EXPECT_FALSE(shown(kUpload));
  EXPECT_FALSE(shown(kTest));
  EXPECT_FALSE(enabled(kTestSignal));
  EXPECT_FALSE(window->isItemChecked(kTestSignal));
  // The extremes fill in only after some polls, hence a wait rather than a single check.
  EXPECT_TRUE(waitUntil([&] { return !text(kMinSZ).isEmpty() && !text(kMaxSZ).isEmpty(); }));
  EXPECT_TRUE(text(kLastError).isEmpty()) << text(kLastError).toStdString();
  // The simulated E-140 module delivers a sine of 1 V peak: 0.7071 V RMS.
  ASSERT_TRUE(waitUntil([&] { return !text(kAdcValue).isEmpty(); }, kOnlineMs))
      << text(kAdcStatus).toStdString();
  // The peak of 1 V divided by √2 gives about 0.7071. A tolerance of 0.02 allows for sampling.
  EXPECT_NEAR(number(kAdcValue), 0.7071, 0.02);
  // The ADC value always shows four decimals, e.g. "0.7071".
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d{4}$").match(text(kAdcValue)).hasMatch());
  EXPECT_TRUE(text(kAdcStatus).startsWith("ввод на частоте")) << text(kAdcStatus).toStdString();

  // The window as a technician sees it, kept with the build for a look.
  EXPECT_TRUE(testsupport::saveScreenshot(window.get(), QStringLiteral("main_window_type1")));
  // Returns the ids of controls that lack an accessible name. An empty list means every value box
  // is named.
  EXPECT_EQ(testsupport::unnamedControls(*window), std::vector<int>{})
      << "every value box is named after its label";
  // The four boxes of a row share its letter; the reader tells them apart.
  EXPECT_EQ(window->item(kValueSZ)->accessibleName(), "S");
  EXPECT_EQ(window->item(kStatusSZ)->accessibleName(), "S состояние");
  EXPECT_EQ(window->item(kMinSZ)->accessibleName(), "S минимум");
  EXPECT_EQ(window->item(kMaxWX)->accessibleName(), "W максимум");
  EXPECT_EQ(window->item(kLastError)->accessibleName(), "Последняя ошибка обмена с датчиком");
  EXPECT_EQ(testsupport::unreadableValues(*window), std::vector<int>{})
      << "every value box gives what it shows as its text";
  // spoken() gives what a screen reader would announce: the accessible name, then the shown text.
  const testsupport::Spoken port = testsupport::spoken(window->item(kPortBox));
  EXPECT_EQ(port.name + ", " + port.text, "Порт, COM1");
  const testsupport::Spoken gap = testsupport::spoken(window->item(kValueSZ));
  EXPECT_EQ(gap.name, "S");
  EXPECT_EQ(gap.text, text(kValueSZ));

  // The coefficient file goes under Data/<sensor number>. The directory is expected to exist once
  // the name has been made. The file name is eight digits, an underscore, four digits and ".cf".
  const app::CoefficientFileName name = window->MakeCoefficientFileName();
  EXPECT_EQ(name.dir, bench->dir() + "/Data/1234");
  EXPECT_TRUE(std::filesystem::is_directory(name.dir));
  EXPECT_TRUE(QRegularExpression("/Data/1234/\\d{8}_\\d{4}\\.cf$")
                  .match(QString::fromStdString(name.path))
                  .hasMatch())
      << name.path;
}

TEST_F(MainWindow, ThreeComponentSensorAndItsTestSignal) {
  start({.type = qvzsim::kThreeAxis});
  // Only Z gets a set velocity. The check on X below accepts any signed value with two decimals.
  bench->sensor().setVelocity(qvzsim::Axis::Z, 3.25);
  ASSERT_TRUE(waitLive()) << text(kLastError).toStdString();
  EXPECT_EQ(text(kLabelY), "Y");
  EXPECT_EQ(text(kLabelSZ), "Z");
  EXPECT_EQ(text(kLabelWX), "X");
  // Accessible names follow the row's letter, so renaming the row from S to Z renames its minimum
  // box too.
  EXPECT_EQ(window->item(kMinSZ)->accessibleName(), "Z минимум") << "renamed with its row";
  EXPECT_EQ(text(kSetpointLabel0), "Zп:");
  EXPECT_TRUE(QRegularExpression("^\\s*-?\\d+\\.\\d\\d$").match(text(kValueWX)).hasMatch());
  for (int id : {kLabelY, kValueY, kStatusY, kMinY, kMaxY, kFlagY, kAdditional}) {
    EXPECT_TRUE(shown(id)) << id;
  }
  // Table reading and writing are disabled for this sensor kind, unlike type 1.
  EXPECT_FALSE(enabled(kReadTables));
  EXPECT_FALSE(enabled(kWriteTables));
  EXPECT_FALSE(enabled(kCalibrate));
  // The test-signal box becomes usable only some time after the sensor comes online, so the test
  // waits for it.
  ASSERT_TRUE(waitUntil([&] { return enabled(kTestSignal); }));
  EXPECT_FALSE(window->isItemChecked(kTestSignal));

  // Ticking the box switches the sensor's test signal on: kind 3, and
  // "Доп. настр." disappears.
  QTest::mouseClick(window->control<QCheckBox>(kTestSignal), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return bench->sensor().status().testSignal; }, kOnlineMs));
  EXPECT_TRUE(waitUntil([&] { return !shown(kAdditional); }, kOnlineMs));
  EXPECT_TRUE(window->isItemChecked(kTestSignal));
  // While the test signal is on, the sensor reports kind 3, yet the row keeps its Z label.
  EXPECT_EQ(bench->sensor().status().type, 3);
  EXPECT_EQ(text(kLabelSZ), "Z");

  // A second click reverses everything: the signal goes off and "Доп. настр." returns.
  QTest::mouseClick(window->control<QCheckBox>(kTestSignal), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return !bench->sensor().status().testSignal; }, kOnlineMs));
  EXPECT_TRUE(waitUntil([&] { return shown(kAdditional); }, kOnlineMs));
  EXPECT_FALSE(window->isItemChecked(kTestSignal));
}

TEST_F(MainWindow, SilentSensorShowsStarsAndKeepsCounting) {
  start({.type = qvzsim::kThreeAxis});
  ASSERT_TRUE(waitLive());
  // Silence makes the sensor stop answering, so every poll fails from here until clearFaults().
  bench->sensor().addFault({.kind = qvzsim::FaultKind::Silence});
  // "*****" marks each value field whose poll failed; the field is not blanked.
  ASSERT_TRUE(waitUntil([&] { return text(kValueSZ) == "*****"; }, kOnlineMs));
  for (int id : {kFirmwareBox, kNumberBox, kValueY, kValueWX, kSetpointBox0, kAuxS, kStatusY,
                 kAlarmSamples, kMaxValue}) {
    EXPECT_EQ(text(id), "*****") << id;
  }
  // Labels, by contrast, go empty while the sensor is silent.
  for (int id : std::initializer_list<int>{kLabelY, kLabelSZ, kLabelWX, kSetpointLabel0,
                                           kSetpointLabel0 + 5}) {
    EXPECT_TRUE(text(id).isEmpty()) << id;
  }
  EXPECT_FALSE(text(kLastError).isEmpty());
  EXPECT_EQ(text(kPortBox), "COM1");
  EXPECT_TRUE(testsupport::saveScreenshot(window.get(), QStringLiteral("main_window_silent")));
  // A snapshot of the bad-attempt count; it must keep rising while the sensor stays silent.
  const int bad = text(kBadAttempts).toInt();
  EXPECT_TRUE(waitUntil([&] { return text(kBadAttempts).toInt() > bad; }, kOnlineMs))
      << "statistics keep counting";
  // Controls that need a responding sensor are disabled while it is silent.
  EXPECT_FALSE(enabled(kChangeExchange));
  EXPECT_FALSE(enabled(kTestSignal));

  // Extremes stay as they were while the polls fail, vanish on a reset and
  // return with the next successful poll.
  EXPECT_FALSE(text(kMinSZ).isEmpty());
  // Called straight on the global device. The cleared extremes appear only at the next refresh,
  // hence the wait.
  app::theDevice->resetMinMax();
  EXPECT_TRUE(waitUntil([&] { return text(kMinSZ).isEmpty() && text(kMaxWX).isEmpty(); }));
  // Once the polls succeed again, the extremes fill in anew.
  bench->sensor().clearFaults();
  EXPECT_TRUE(
      waitUntil([&] { return !text(kMinSZ).isEmpty() && !text(kMaxWX).isEmpty(); }, kOnlineMs));
}

TEST_F(MainWindow, ClosedLinkEmptiesTheFieldsAndDisablesTheButtons) {
  start({.type = qvzsim::kThreeAxis});
  // With zero noise the extremes stop changing, so the minimum captured next can be compared after
  // the link closes.
  bench->sensor().setNoise(0.0);  // steady readings: the extremes stand still
  ASSERT_TRUE(waitLive());
  ASSERT_TRUE(waitUntil(
      [&] { return enabled(kTestSignal) && !text(kMinSZ).isEmpty() && !text(kMaxWX).isEmpty(); }));
  // Taken after the extremes exist; the same text must still show once the link is gone.
  const QString minSZ = text(kMinSZ);

  // As a search leaves it that chose a port which then does not open.
  ::setenv("RK_COM9", (bench->dir() + "/no-such-port").c_str(), 1);
  // Close and reopen run between lock() and unlock(). The settings string is the same one the
  // start-up test writes into the INI to lead nowhere.
  app::theDevice->lock();
  app::theDevice->close();
  app::theDevice->reopen("rk.dll,9,57600,10,100", 1);
  app::theDevice->unlock();
  ::unsetenv("RK_COM9");
  // An empty port box shows that the failed open reached the window. Two refresh periods then let
  // every other field catch up before the checks.
  ASSERT_TRUE(waitUntil([&] { return text(kPortBox).isEmpty(); }));
  QTest::qWait(2 * app::CSentuneDlg::kRefreshPeriodMs);
  for (int id : std::initializer_list<int>{
           kPortBox,        kSpeedBox,         kAddressBox, kFirmwareBox, kNumberBox, kLabelY,
           kValueY,         kLabelSZ,          kValueSZ,    kLabelWX,     kValueWX,   kStatusY,
           kSetpointLabel0, kSetpointBox0 + 5, kAuxS,       kAuxW,        kAuxAlarm,  kAlarmSamples,
           kMaxValue,       kGoodReplies,      kBadAttempts}) {
    EXPECT_TRUE(text(id).isEmpty()) << id << ": " << text(id).toStdString();
  }
  for (int id : {kChangeExchange, kChangeNumber, kCalibrate, kUpload, kReadTables, kWriteTables,
                 kSetpoints, kTestSignal}) {
    EXPECT_FALSE(enabled(id)) << id;
  }
  EXPECT_FALSE(window->isItemChecked(kTestSignal));
  EXPECT_FALSE(shown(kAdditional));
  // Row Y stays visible: only type 1 hides it.
  EXPECT_TRUE(shown(kValueY)) << "row Y stays for every kind but 1";
  // Search, both resets and Exit stay usable without a link, so the user can look for the sensor
  // again.
  for (int id : {kSearch, kResetLimits, kResetStatistics, kExit})
    EXPECT_TRUE(enabled(id)) << id;
  // The last extremes stay in view.
  EXPECT_EQ(text(kMinSZ), minSZ);
  EXPECT_FALSE(text(kMaxWX).isEmpty());
}

// Each case removes the E-140 module in its own way, writes an INI that points at COM9, maps COM9
// to a missing file and starts the window with neither sensor nor module.
TEST_F(MainWindow, StartsWithoutSensorAndWithoutModule) {
  struct Case {
    const char *what;
    const char *variable, *value;  // how the E-140 module is missing
    const char *adcStatus;
    const char *screenshot;  // a picture of the window, or none
  } cases[] = {
      {"no module answers", "SENTUNE_E140_PRESENT", "0", "модуль E-140 не найден",
       "main_window_no_sensor"},
      {"no module library", "SENTUNE_LUSBAPI", "/nonexistent/liblusbapi.so",
       "ввод на частоте 30000 Гц, усреднение по 15008 точкам", nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Keeps the caller's value to restore afterwards. An unset variable and an empty one are both
    // restored as unset.
    const std::string saved = std::getenv(c.variable) ? std::getenv(c.variable) : "";
    ::setenv(c.variable, c.value, 1);
    // Built after setenv, so the bench and the window started below see the case's variable.
    bench = std::make_unique<SimBench>(SimBench::Options{.type = qvzsim::kThreeAxis});
    // Written before open(), so the start-up reads port 9 from the INI rather than the bench's
    // default.
    bench->writeIni("rk.dll,9,57600,10,100", 1);  // COM9 leads nowhere
    ::setenv("RK_COM9", (bench->dir() + "/no-such-port").c_str(), 1);
    open();
    // Each case has its own ADC status text. Without the library, the status still shows the
    // frequency and averaging line, but no value appears.
    EXPECT_TRUE(waitUntil([&] { return text(kAdcStatus) == QString::fromUtf8(c.adcStatus); }))
        << text(kAdcStatus).toStdString();
    EXPECT_TRUE(text(kAdcValue).isEmpty()) << text(kAdcValue).toStdString();
    EXPECT_TRUE(text(kPortBox).isEmpty());
    EXPECT_FALSE(text(kLastError).isEmpty()) << "why the port did not open";
    EXPECT_TRUE(text(kValueSZ).isEmpty());
    EXPECT_FALSE(enabled(kSetpoints));
    EXPECT_TRUE(enabled(kSearch));
    if (c.screenshot != nullptr) {
      EXPECT_TRUE(testsupport::saveScreenshot(window.get(), QString::fromUtf8(c.screenshot)));
    }
    // Window and bench are torn down inside the loop, and the environment is restored after them,
    // so the next case starts fresh.
    window.reset();
    bench.reset();
    ::unsetenv("RK_COM9");
    if (saved.empty()) {
      ::unsetenv(c.variable);
    } else {
      ::setenv(c.variable, saved.c_str(), 1);
    }
  }
}

TEST_F(MainWindow, SwitchesChangeExactlyTheirButtons) {
  struct Case {
    const char *commandLine;
    int32_t number;
    bool numberButton, upload, calibrate, test;
    // The default of nullptr lets rows without a screenshot name stop after the four flags.
    const char *screenshot = nullptr;  // a picture of the window, or none
  } cases[] = {
      {"x/ndy/send/calibr/test", 5, true, true, true, true, "main_window_type2"},
      {"", 5, false, false, false, false},
      {"", 0, true, false, false, false},  // number 0 may always be changed
      {"/nd", 5, true, false, false, false},
      {"/send", 5, false, true, false, false},
      {"/calibr", 5, false, false, true, false},
      {"/test", 5, false, false, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string("command line '") + c.commandLine + "', number " +
                 std::to_string(c.number));
    // The sensor number comes from the case, so the rows with 0 and 5 test the number rule
    // together with each switch.
    start({.type = qvzsim::kThreeAxis, .sensorNumber = c.number}, c.commandLine);
    ASSERT_TRUE(waitLive());
    // Waits until the number shown is the one asked for, e.g. "0" in the third row.
    ASSERT_TRUE(waitUntil([&] { return text(kNumberBox) == QString::number(c.number); }));
    // Two refresh periods let the button states settle before they are compared.
    QTest::qWait(2 * app::CSentuneDlg::kRefreshPeriodMs);
    EXPECT_EQ(enabled(kChangeNumber), c.numberButton);
    EXPECT_EQ(shown(kUpload), c.upload);
    // Upload is enabled for any recognised sensor; /send only decides whether it is shown.
    EXPECT_TRUE(enabled(kUpload)) << "enabled for a recognised sensor, shown or not";
    EXPECT_EQ(enabled(kCalibrate), c.calibrate);
    EXPECT_EQ(shown(kTest), c.test);
    for (int id : {kChangeExchange, kSetpoints, kSearch, kResetLimits}) {
      EXPECT_TRUE(enabled(id)) << id;
    }
    if (c.screenshot != nullptr) {
      // Counted afresh ("Сброс": earlier tests used COM1 too), with the
      // extremes and the reference ADC's value in view.
      const int before = text(kGoodReplies).toInt();
      QTest::mouseClick(window->item(kResetStatistics), Qt::LeftButton);
      EXPECT_TRUE(waitUntil(
          [&] { return text(kGoodReplies).toInt() > 0 && text(kGoodReplies).toInt() < before; },
          kOnlineMs));
      // The screenshot waits for the Y maximum and the ADC value, so both appear in the picture.
      EXPECT_TRUE(waitUntil([&] { return !text(kMaxY).isEmpty() && !text(kAdcValue).isEmpty(); },
                            kOnlineMs));
      EXPECT_TRUE(testsupport::saveScreenshot(window.get(), QString::fromUtf8(c.screenshot)));
    }
    window.reset();
    bench.reset();
  }
}

TEST_F(MainWindow, AboutBoxFromF1OrTheContextMenuHoldsTheDeviceWhileOpen) {
  start({.type = qvzsim::kThreeAxis});
  ASSERT_TRUE(waitLive());

  // Looks at the About box from inside its modal loop and closes it.
  struct Seen {
    QString caption;
    bool held = false;
  };
  // Registers a callback that runs inside the next CAboutDlg modal loop. It records the title and
  // whether the device worker is Held, saves a picture, then closes the box with Escape.
  const auto watchAbout = [](Seen &seen) {
    testsupport::whenModal<app::CAboutDlg>([&seen](app::CAboutDlg &about) {
      seen.caption = about.windowTitle();
      seen.held = app::theDevice->workerState() == device::TQVZ2::Held;
      EXPECT_TRUE(testsupport::saveScreenshot(&about, QStringLiteral("about_dialog")));
      QTest::keyClick(&about, Qt::Key_Escape);
    });
  };

  Seen byKey;
  watchAbout(byKey);
  // keyClick returns only after the modal About box has closed, so byKey is already filled in
  // here.
  QTest::keyClick(window.get(), Qt::Key_F1);
  EXPECT_EQ(byKey.caption, "О программе");
  EXPECT_TRUE(byKey.held);
  // Once the box has closed, the worker must be Free again.
  EXPECT_EQ(app::theDevice->workerState(), device::TQVZ2::Free);

  Seen byMenu;
  QString entry;
  // Queued with zero delay, this runs inside the context menu's own event loop, which sendEvent
  // below enters. It expects exactly one entry and picks it with Down and Return.
  QTimer::singleShot(0, [&] {
    ASSERT_TRUE(waitUntil([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }));
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    ASSERT_EQ(menu->actions().size(), 1);
    entry = menu->actions().front()->text();
    watchAbout(byMenu);
    QTest::keyClick(menu, Qt::Key_Down);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  const QPoint at(10, 10);
  // A synthetic mouse context-menu event at (10, 10). sendEvent returns only after the menu and
  // the About box have both closed.
  QContextMenuEvent click(QContextMenuEvent::Mouse, at, window->mapToGlobal(at));
  QApplication::sendEvent(window.get(), &click);
  EXPECT_EQ(entry, "&О программе...");
  EXPECT_EQ(byMenu.caption, "О программе");
  EXPECT_TRUE(byMenu.held);
  EXPECT_EQ(app::theDevice->workerState(), device::TQVZ2::Free);
}

TEST_F(MainWindow, RunsModallyUntilEscAndThenReleasesEverything) {
  // No open() here: runModal() itself runs the start-up, and the test checks what that loop leaves
  // behind.
  bench = std::make_unique<SimBench>(SimBench::Options{.type = qvzsim::kThreeAxis});
  auto w = std::make_unique<app::CSentuneDlg>(bench->exePath(), "");
  // Runs inside runModal()'s event loop, once the loop starts.
  QTimer::singleShot(0, [&] {
    // Waits only for a digit at the start of the S/Z value, which is enough to know the sensor is
    // online.
    EXPECT_TRUE(waitUntil(
        [&] { return QRegularExpression("^\\s*-?\\d").match(w->itemText(kValueSZ)).hasMatch(); },
        kOnlineMs));
    // Enter presses the focused button, "Поиск..." here, and never closes the
    // main window, which has no OK button.
    bool searched = false;
    testsupport::whenModal<search::CConnect>([&](search::CConnect &d) {
      searched = true;
      QTest::keyClick(&d, Qt::Key_Escape);
    });
    // Return presses the focused "Поиск..." button, which opens the connect dialog. The watcher
    // closes that dialog with Escape.
    w->item(kSearch)->setFocus();
    QTest::keyClick(w.get(), Qt::Key_Return);
    EXPECT_TRUE(searched);
    EXPECT_TRUE(w->isVisible());
    // Escape ends the modal run; runModal() is expected to return 2 for it.
    QTest::keyClick(w.get(), Qt::Key_Escape);
  });
  EXPECT_EQ(w->runModal(), 2);
  // theDevice outlives runModal(). Only destroying the window clears it and theAdc.
  EXPECT_NE(app::theDevice, nullptr);
  w.reset();
  EXPECT_EQ(app::theAdc, nullptr);
  EXPECT_EQ(app::theDevice, nullptr);
}

}  // namespace
