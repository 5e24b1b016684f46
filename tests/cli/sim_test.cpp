// qvzctl as a technician's script runs it: the program against qvzsim
// processes on pseudo-terminals, every effect checked in the simulated
// sensor rather than in what qvzctl says.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <thread>

#include "tests/cli/cli_bench.h"

namespace {

using clitest::Holder;
using clitest::qvzctl;
using clitest::Ran;
using clitest::ScratchDir;
using clitest::SimProcess;
using namespace std::chrono_literals;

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

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// args, then the sensor at address 1 on COM<com> at 57600 bit/s, named by an
// identification string that polls the line every 20 ms (sentune's strings
// poll every 100 ms, which would make every request of a test take as long;
// at 5 ms a simulator held up on a busy machine cuts a long reply short).
std::vector<std::string> on(int com, std::vector<std::string> args) {
  args.insert(args.end(), {"--id", "rk.dll," + std::to_string(com) + ",57600,20,100"});
  return args;
}

class Qvzctl : public ::testing::Test {
 protected:
  void TearDown() override {
    for (int com = 1; com <= 16; ++com)
      ::unsetenv(("RK_COM" + std::to_string(com)).c_str());
  }
  std::unique_ptr<SimProcess> sim(int com, const std::vector<std::string> &sensors) {
    return std::make_unique<SimProcess>(com, dir / ("tty" + std::to_string(com)), sensors);
  }
  // COM<com> leads to a device that does not exist.
  void absent(int com) { rktest::mapComPort(com, dir / "absent"); }

  ScratchDir dir;
};

// ---- scan ----

// Four ports with sensors at different speeds and addresses, one port that
// does not exist and one that another program holds (with a sensor behind
// it that must not be asked), all scanned at once.
TEST_F(Qvzctl, ScanFindsEverySensorAtOnceAndNamesThePortsItCouldNotUse) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600,serial=1111"});
  auto com2 = sim(2, {"type=2,address=7,baud=19200,serial=2222"});
  absent(3);
  auto com4 = sim(4, {"type=1,address=1,baud=57600,serial=4444"});
  Holder holder(com4->link());
  auto com5 = sim(5, {"type=1,address=3,baud=9600,serial=5555"});
  auto com6 = sim(6, {"type=2,address=2,baud=38400,serial=6666"});

  const Ran r =
      qvzctl({"scan", "--ports", "1-6", "--addresses", "1-7", "--timeout", "40", "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  const auto find = [&](int com, const char *baud, int address, int type, const char *number) {
    const std::string device = dir / ("tty" + std::to_string(com));
    return "  {\n    \"com\": " + std::to_string(com) + ",\n    \"device\": \"" + device +
           "\",\n    \"baud\": " + baud + ",\n    \"address\": " + std::to_string(address) +
           ",\n    \"type\": " + std::to_string(type) + ",\n    \"number\": " + number +
           ",\n    \"firmware\": \"2.05\",\n    \"id\": \"rk.dll," + std::to_string(com) + "," +
           baud + ",100,300\"\n  }";
  };
  EXPECT_EQ(r.out, "[\n" + find(1, "57600", 1, 1, "1111") + ",\n" + find(2, "19200", 7, 2, "2222") +
                       ",\n" + find(5, "9600", 3, 1, "5555") + ",\n" +
                       find(6, "38400", 2, 2, "6666") + "\n]\n");
  EXPECT_TRUE(contains(r.err, "COM3 (" + dir / "absent" + "): нет такого порта")) << r.err;
  EXPECT_TRUE(contains(r.err, "COM4 (" + com4->link() + "): запрашиваемый COM-порт занят"))
      << r.err;
  EXPECT_TRUE(contains(r.err, "найдено 4")) << r.err;
  EXPECT_EQ(com4->requests(3), 0);  // the held port was never written to
}

// The first sensor found ends its port's scan; --all goes on. Two sensors
// share one line; the scan goes through the addresses in order.
TEST_F(Qvzctl, ScanStopsAtTheFirstFindUnlessAll) {
  auto com7 =
      sim(7, {"type=1,address=2,baud=57600,serial=71", "type=2,address=5,baud=57600,serial=72"});
  struct Case {
    std::vector<std::string> extra;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {{}, {"адрес 2  тип 1  номер 71"}},
      {{"--all"}, {"адрес 2  тип 1  номер 71", "адрес 5  тип 2  номер 72"}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> args{"scan",        "--ports", "COM7",      "--speeds", "57600",
                                  "--addresses", "1-6",     "--timeout", "30"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const Ran r = qvzctl(args);
    EXPECT_EQ(r.code, 0) << r.err;
    std::istringstream out(r.out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);)
      lines.push_back(line);
    ASSERT_EQ(lines.size(), c.lines.size()) << r.out;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_TRUE(lines[i].starts_with("COM7  " + com7->link() + "  57600 бит/с  ")) << lines[i];
      EXPECT_TRUE(contains(lines[i], c.lines[i])) << lines[i];
    }
  }
}

// A port that another program already uses through rk runs at the speed
// that program set: the scan tries that speed alone, and reports it, rather
// than finding the sensor "at 1200 bit/s" on a line that runs at 57600.
TEST_F(Qvzctl, ScanOfAPortSharedThroughRkTriesItsLineSpeedOnly) {
  auto com8 = sim(8, {"type=1,address=2,baud=57600,serial=88"});
  rktest::ChildProcess watcher(QVZCTL_EXE, on(8, {"watch", "--address", "2", "--interval", "200"}));
  ASSERT_FALSE(watcher.readLine().empty()) << "the other program reads the sensor";
  const Ran r = qvzctl({"scan", "--ports", "8", "--addresses", "1-3", "--timeout", "30", "--json"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"baud\": 57600,\n    \"address\": 2,")) << r.out;
  EXPECT_TRUE(contains(r.err, "порт уже открыт через rk (qvzctl (pid " +
                                  std::to_string(watcher.pid()) +
                                  ")): линия на 57600 бит/с, поиск только на этой скорости"))
      << r.err;
}

// ---- get and set ----

// Each value is written as its dialog writes it and lands in the sensor's
// register; a value out of the dialog's bounds changes nothing there.
TEST_F(Qvzctl, SetWritesWhatTheSensorKeepsAndGetReadsItBack) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600,serial=10"});
  auto com2 = sim(2, {"type=2,address=1,baud=57600,serial=20"});
  enum Kind { Float, Whole };
  struct Case {
    int com;
    std::string assignment;
    int reg;
    Kind kind;
    int exit;
    std::string shown;  // what get prints afterwards; empty: refused
  };
  const Case cases[] = {
      {1, "warn1=0.6", 18, Float, 0, "warn1=0.6"},
      {1, "alarmSamples=5", 32, Float, 0, "alarmSamples=5"},
      {1, "dacMode2=2", 40, Float, 0, "dacMode2=2"},
      {1, "averagingSamples=8", 66, Float, 0, "averagingSamples=8"},
      {1, "minValue=-0.25", 34, Float, 0, "minValue=-0.25"},
      {1, "number=4321", 16, Whole, 0, "number=4321"},
      {1, "channelFlags=3", 30, Whole, 0, "channelFlags=3"},
      {2, "adcMaxVoltage=614.4", 70, Float, 0, "adcMaxVoltage=614.4"},
      {2, "startFrequencyIndex=7", 78, Float, 0, "startFrequencyIndex=7"},
      {1, "alarm1=1001", 20, Float, 4, ""},
      {1, "dacMode1=3", 38, Float, 4, ""},
      {1, "fullScaleValue=abc", 58, Float, 4, ""},
      {2, "adcMaxVoltage=614.5", 70, Float, 4, ""},
      {2, "startFrequencyIndex=0", 78, Float, 4, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.assignment);
    SimProcess &s = c.com == 1 ? *com1 : *com2;
    const float floatBefore = s.holdingFloat(c.reg);
    const uint32_t wholeBefore = s.holdingField(c.reg);
    const int writesBefore = s.requests(16);
    const Ran r = qvzctl(on(c.com, {"set", c.assignment}));
    EXPECT_EQ(r.code, c.exit) << r.err;
    if (c.exit != 0) {
      const std::string name = c.assignment.substr(0, c.assignment.find('='));
      EXPECT_TRUE(contains(r.err, c.assignment + " не принято: Enter ")) << r.err;
      EXPECT_EQ(s.holdingField(c.reg), wholeBefore);
      EXPECT_EQ(s.requests(16), writesBefore);  // not a single write
      continue;
    }
    EXPECT_EQ(r.out, c.shown + "\n");
    const std::string value = c.assignment.substr(c.assignment.find('=') + 1);
    if (c.kind == Float) {
      EXPECT_EQ(s.holdingFloat(c.reg), std::stof(value));
      EXPECT_NE(s.holdingFloat(c.reg), floatBefore);
    } else {
      EXPECT_EQ(s.holdingField(c.reg), static_cast<uint32_t>(std::stol(value)));
    }
    const Ran got = qvzctl(on(c.com, {"get", c.assignment.substr(0, c.assignment.find('='))}));
    EXPECT_EQ(got.code, 0) << got.err;
    EXPECT_EQ(got.out, c.shown + "\n");
  }
  // Each accepted set was committed; the refused ones wrote nothing at all.
  EXPECT_EQ(com1->status("commits"), "7");
  EXPECT_EQ(com2->status("commits"), "2");
}

// Several values in one set: the setpoints go out in one write with the
// values the sensor holds for the rest; --json gives what was read back.
TEST_F(Qvzctl, SetSeveralValuesAtOnce) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  const float alarm2 = com1->holdingFloat(24);
  const Ran r = qvzctl(on(1, {"set", "warn1=0.7", "warn2=120", "number=9", "--json"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "{\n  \"warn1\": 0.7,\n  \"warn2\": 120,\n  \"number\": 9\n}\n");
  EXPECT_EQ(com1->holdingFloat(18), 0.7f);
  EXPECT_EQ(com1->holdingFloat(22), 120.0f);
  EXPECT_EQ(com1->holdingFloat(24), alarm2);
  EXPECT_EQ(com1->holdingField(16), 9u);
}

// Speed and address: the sensor moves, qvzctl follows it and says where it
// is now; with the INI file of sentune as the target, the file follows too.
TEST_F(Qvzctl, ExchangeChangesMoveTheSensorAndTheIniFile) {
  auto com5 = sim(5, {"type=1,address=3,baud=9600,serial=55"});
  Ran r = qvzctl(
      {"set", "speed=19200", "address=9", "--port", "5", "--baud", "9600", "--address", "3"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "speed=19200\naddress=9\n");  // in the order given
  EXPECT_TRUE(contains(r.err, "--port COM5 --baud 19200 --address 9")) << r.err;
  EXPECT_EQ(com5->status("address"), "9");
  EXPECT_EQ(com5->status("baud"), "19200");

  // sentune's INI file beside the program: a copy of qvzctl in a directory
  // of its own finds it there, as sentune would.
  const std::string exe = dir / "qvzctl";
  std::filesystem::copy_file(QVZCTL_EXE, exe);
  std::ofstream(dir / "sentune.ini") << "[SETTINGS]\nIdStr=rk.dll,5,19200,100,300\nDeviceId=9\n";
  r = clitest::runProgram(exe, {"get", "number"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "number=55\n");
  r = clitest::runProgram(exe, {"set", "address=4"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(com5->status("address"), "4");
  const std::string ini = readFile(dir / "sentune.ini");
  EXPECT_TRUE(contains(ini, "IdStr=rk.dll,5,19200,100,300\n")) << ini;
  EXPECT_TRUE(contains(ini, "DeviceId=4\n")) << ini;
}

// ---- watch ----

// A CSV log keeps whole lines when qvzctl is killed without warning.
TEST_F(Qvzctl, WatchToCsvKilledKeepsWholeLines) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  const std::string csv = dir / "log.csv";
  std::vector<std::string> args = on(1, {"watch", "--interval", "10", "--csv", csv});
  std::vector<char *> argv{const_cast<char *>(QVZCTL_EXE)};
  for (std::string &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  ASSERT_EQ(::posix_spawn(&pid, QVZCTL_EXE, &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  const auto lines = [&] {
    const std::string text = readFile(csv);
    return std::count(text.begin(), text.end(), '\n');
  };
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (lines() < 30 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  const std::string text = readFile(csv);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  std::istringstream in(text);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line,
            "time,ok,type,valueSZ,valueWX,valueY,statusSZ,statusWX,statusY,auxS,auxAlarm,auxW,"
            "voltageUs,voltageUw,error");
  int rows = 0;
  std::string previous;
  while (std::getline(in, line)) {
    ++rows;
    EXPECT_EQ(std::count(line.begin(), line.end(), ','), 14) << line;
    const std::string time = line.substr(0, line.find(','));
    EXPECT_EQ(time.size(), 24u) << line;  // 2026-05-01T12:34:56.789Z
    EXPECT_EQ(time.back(), 'Z');
    EXPECT_GT(time, previous);
    previous = time;
    EXPECT_TRUE(line.starts_with(time + ",1,1,")) << line;
  }
  EXPECT_GE(rows, 29);

  // Run again into the same file: lines are added, the header is not.
  const Ran r = qvzctl(on(1, {"watch", "--count", "2", "--csv", csv}));
  EXPECT_EQ(r.code, 0) << r.err;
  const std::string after = readFile(csv);
  EXPECT_EQ(after.substr(0, text.size()), text);
  EXPECT_EQ(
      std::count(after.begin(), after.end(), '\n') - std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_TRUE(contains(r.err, "опросов 2, ответов 2, ошибок 0, потеряно 0.0 %")) << r.err;
}

// A poll that fails is a line too, and the summary counts it as lost.
TEST_F(Qvzctl, WatchCountsLostPolls) {
  auto com1 = sim(1, {"type=2,address=1,baud=57600"});
  com1->command("fault silence fn=4 count=6");  // two polls of three attempts
  const Ran r = qvzctl(on(1, {"watch", "--count", "4", "--interval", "10", "--jsonl"}));
  EXPECT_EQ(r.code, 0) << r.err;
  std::istringstream out(r.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(out, line);)
    lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_TRUE(
      contains(lines[0], "\"ok\":false,\"code\":3772776452,\"error\":\"нет ответа от датчика\""))
      << lines[0];
  EXPECT_TRUE(contains(lines[3], "\"ok\":true,\"type\":2,\"valueSZ\":")) << lines[3];
  EXPECT_TRUE(contains(r.err, "опросов 4, ответов 2, ошибок 2, потеряно 50.0 %")) << r.err;
}

// ---- files ----

TEST_F(Qvzctl, SendAndReceiveAreCheckedAgainstTheSensorsChecksum) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  // The sensor's tables come out as they are...
  const std::string got = dir / "got.bin";
  Ran r = qvzctl(on(1, {"receive", "table.bin", got, "--json"}));
  EXPECT_EQ(r.code, 0) << r.err;
  com1->command("savefile table.bin " + dir / "sim.bin");
  const std::string table = readFile(got);
  EXPECT_EQ(table, readFile(dir / "sim.bin"));
  EXPECT_TRUE(contains(r.out, "\"length\": 6144")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"verified\": true")) << r.out;

  // ...and changed tables go in.
  std::string changed = table;
  changed[100] ^= 0x55;
  std::ofstream(dir / "changed.cf", std::ios::binary) << changed;
  r = qvzctl(on(1, {"send", dir / "changed.cf"}));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "6144 байт, контрольная сумма 0x")) << r.out;
  com1->command("savefile table.bin " + dir / "sim2.bin");
  EXPECT_EQ(readFile(dir / "sim2.bin"), changed);

  // A firmware image as file.bin; nothing that is not a table as table.bin.
  std::string image(1000, '\0');
  for (size_t i = 0; i < image.size(); ++i)
    image[i] = static_cast<char>(i * 7);
  std::ofstream(dir / "fw.img", std::ios::binary) << image;
  r = qvzctl({"send", dir / "fw.img", "--port", "1"});
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(contains(r.err, "прошивку отправляйте с --as file.bin")) << r.err;
  r = qvzctl(on(1, {"send", dir / "fw.img", "--as", "file.bin"}));
  EXPECT_EQ(r.code, 0) << r.err;
  com1->command("savefile file.bin " + dir / "sim3.bin");
  EXPECT_EQ(readFile(dir / "sim3.bin"), image);
}

TEST_F(Qvzctl, RestartRestartsTheSensor) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  const Ran r = qvzctl({"restart", "--port", "1"});
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(com1->status("restarts"), "1");
}

// ---- calibrate ----

// Without a points file the points are taken one by one at Enter: "-" skips
// a point, "." ends, and anything else is refused and the point asked again
// (the reference gaps are the INI file's; a typed one would be lost). The
// bench does not move here, so a second point finds the first one's Us and
// is refused, as the dialog refuses it.
TEST_F(Qvzctl, CalibrateTakesPointsAtEnter) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  // sentune's timing: on()'s 5 ms polls are for short reads, and the
  // tables are read here too.
  const Ran r =
      qvzctl({"calibrate", "s", "--port", "1", "--cf", dir / "cf", "--json"}, "\n-\n0.95\n\n.\n");
  EXPECT_EQ(r.code, 0) << r.err;
  const auto times = [&](const std::string &part) {
    int n = 0;
    for (size_t at = r.err.find(part); at != std::string::npos; at = r.err.find(part, at + 1))
      ++n;
    return n;
  };
  EXPECT_EQ(times("Точка 1 из 10: зазор 0.00 мм"), 1) << r.err;
  EXPECT_EQ(times("Точка 2 из 10: зазор 0.40 мм"), 1) << r.err;
  EXPECT_EQ(times("Точка 3 из 10: зазор 0.90 мм"), 2) << r.err;
  EXPECT_EQ(times("Точка 4 из 10: зазор 1.60 мм"), 1) << r.err;
  EXPECT_EQ(times("Точка 5 из 10"), 0) << r.err;
  EXPECT_EQ(times("зазор точки задан INI-файлом"), 1) << r.err;
  EXPECT_EQ(times("совпадает с Us другой точки"), 1) << r.err;
  EXPECT_TRUE(contains(r.out, "\"point\": 1,\n      \"reference\": 0,")) << r.out;
  EXPECT_FALSE(contains(r.out, "\"point\": 3,")) << r.out;
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "cf"),
                          std::filesystem::directory_iterator()),
            1);
}

// ---- exit codes ----

TEST_F(Qvzctl, EveryExitCode) {
  auto com1 = sim(1, {"type=1,address=1,baud=57600"});
  auto com4 = sim(4, {"type=1,address=1,baud=57600"});
  Holder holder(com4->link());
  absent(3);
  struct Case {
    std::vector<std::string> args;
    std::string fault;  // for COM1's sensor, cleared afterwards
    int exit;
    std::string message;
  };
  const Case cases[] = {
      {{"get", "number", "--port", "1"}, "", 0, ""},
      {{"get", "number", "--port", "1", "--bogus"}, "", 1, "неизвестный параметр --bogus"},
      {{"get", "number", "--port", "1", "--address", "9"},
       "",
       2,
       "COM1 (" + com1->link() + "), 57600 бит/с, адрес 9: нет ответа от датчика"},
      {{"scan", "--ports", "3"}, "", 2, "найдено 0"},
      {{"set", "warn1=0.7", "--port", "1"},
       "fault exception code=2 fn=16",
       3,
       "уставки не записаны: недопустимый номер канала"},
      {{"restart", "--port", "1"}, "fault exception code=4 fn=5", 3, "ошибка E0E10004"},
      {{"set", "warn1=1001", "--port", "1"}, "", 4, "Enter a number between 0 and 1000."},
      {{"set", "address=248", "--port", "1"}, "", 4, "Enter an integer between 0 and 247."},
      {{"get", "number", "--port", "4"}, "", 5, "запрашиваемый COM-порт занят"},
      {{"get", "number", "--port", "3"}, "", 5, "не удается найти указанный файл"},
  };
  for (const Case &c : cases) {
    std::string line;
    for (const std::string &a : c.args)
      line += a + " ";
    SCOPED_TRACE(line);
    if (!c.fault.empty()) com1->command(c.fault);
    const float warn1 = com1->holdingFloat(18);
    const Ran r = qvzctl(c.args);
    com1->command("faults clear");
    EXPECT_EQ(r.code, c.exit) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(com1->holdingFloat(18), warn1);  // nothing that failed changed the sensor
  }
}

}  // namespace
