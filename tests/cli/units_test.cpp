// qvzctl without a sensor: the command line, the fields' rules (the dialogs'
// bounds and messages), points files, JSON, times, exit codes, the scan plan,
// the target, and the port listing against a sysfs tree of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli/args.h"
#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/fields.h"
#include "cli/json.h"
#include "cli/points_file.h"
#include "cli/port_info.h"
#include "cli/progress.h"
#include "cli/scan.h"
#include "cli/target.h"
#include "cli/timestamp.h"
#include "link/rk.h"

namespace {

namespace fs = std::filesystem;

struct Ran {
  int code;
  std::string out, err;
};

// Puts "qvzctl" in front as the program name and runs the whole tool on string streams, so the
// test can read standard output and standard error as text. Standard input is an empty stream, so
// anything the command reads from it hits end of input at once.
Ran runTool(std::vector<const char *> argv) {
  argv.insert(argv.begin(), "qvzctl");
  std::ostringstream out, err;
  std::istringstream in;
  cli::Console console{out, err, in};
  const int code = cli::run(static_cast<int>(argv.size()), argv.data(), console);
  return {code, out.str(), err.str()};
}

// Adds the same program name as runTool but only parses, so tests can check the Args a command
// line gives; on refusal parseArgs returns nothing and fills error.
std::optional<cli::Args> parse(std::vector<const char *> argv, std::string &error) {
  argv.insert(argv.begin(), "qvzctl");
  return cli::parseArgs(static_cast<int>(argv.size()), argv.data(), error);
}

// Makes a fresh directory per instance under the system temp directory and removes it with
// everything in it when the instance goes out of scope.
class TempDir {
 public:
  TempDir() {
    // The counter is shared by every instance and the process id is added to it, so two TempDirs
    // in one run, or two test processes at once, get different names.
    static int n = 0;
    path_ = fs::temp_directory_path() /
            ("qvzctl_units_" + std::to_string(::getpid()) + "_" + std::to_string(n++));
    fs::create_directories(path_);
  }
  ~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  const fs::path &path() const { return path_; }

 private:
  fs::path path_;
};

// Creates the parent directories first, so callers can write deep into a tree that does not exist
// yet; the temporary stream is flushed and closed at the end of the statement.
void write(const fs::path &file, const std::string &text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// ---- The command line ----

TEST(Args, OptionsAnywhereWithTheirValues) {
  std::string error;
  // Options stand before and after the command name, in both the --name=value and the --name value
  // forms; a bare flag such as --all takes no value.
  const auto a = parse({"--json", "scan", "--ports=1,2", "--timeout", "50", "--all"}, error);
  ASSERT_TRUE(a) << error;
  EXPECT_EQ(a->command, "scan");
  EXPECT_TRUE(a->has("json"));
  EXPECT_TRUE(a->has("all"));
  EXPECT_EQ(a->value("ports"), "1,2");
  EXPECT_EQ(a->value("timeout"), "50");
  // After "--" everything is an operand, even text that starts with dashes; "warn1=-5" stays one
  // operand even though its value has a minus sign.
  const auto b = parse({"set", "warn1=-5", "--", "--odd"}, error);
  ASSERT_TRUE(b) << error;
  EXPECT_EQ(b->operands, (std::vector<std::string>{"warn1=-5", "--odd"}));
}

TEST(Args, RefusedCommandLines) {
  struct Case {
    std::vector<const char *> argv;
    std::string message;
  };
  // Each line must be refused, and its message must contain the given text; only a substring is
  // checked, so the words around it are free to change.
  const Case cases[] = {
      {{"info", "--port"}, "у параметра --port нет значения"},
      {{"info", "--bogus"}, "неизвестный параметр --bogus"},
      {{"info", "-x"}, "неизвестный параметр -x"},
      {{"info", "--json=1"}, "не принимает значения"},
      {{"info", "--port", "1", "--port", "2"}, "задан дважды"},
  };
  for (const Case &c : cases) {
    std::string error;
    EXPECT_FALSE(parse(c.argv, error)) << c.message;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(Run, UsageErrorsHelpAndVersion) {
  struct Case {
    std::vector<const char *> argv;
    int code;
    std::string text;  // in standard output (help) or error
  };
  // Each line runs the whole tool and checks its exit code and a piece of its text. Help and
  // version end with kDone, and every refused command line ends with kUsage. The one exception is
  // a value a field refuses: that ends with kOutOfBounds and names the operand it refused.
  const Case cases[] = {
      {{}, cli::kUsage, "Использование: qvzctl КОМАНДА"},
      {{"--help"}, cli::kDone, "Коды завершения: 0 выполнено"},
      {{"help", "scan"}, cli::kDone, "qvzctl scan [--ports"},
      {{"watch", "--help"}, cli::kDone, "--jsonl"},
      {{"--version"}, cli::kDone, "qvzctl "},
      {{"frobnicate"}, cli::kUsage, "неизвестная команда frobnicate"},
      {{"ports", "--timeout", "5"}, cli::kUsage, "--timeout не относится к команде ports"},
      {{"scan", "--port", "1"}, cli::kUsage, "--port не относится к команде scan"},
      {{"scan", "--speeds", "1234"}, cli::kUsage, "не скорость датчика"},
      {{"scan", "--addresses", "9-3"}, cli::kUsage, "ожидается ОТ-ДО"},
      {{"watch", "--count", "2", "--duration", "1", "--port", "1"}, cli::kUsage, "либо --count"},
      {{"watch", "--interval", "5", "--port", "1"}, cli::kUsage, "--interval 5"},
      {{"get", "--port", "1"}, cli::kUsage, "укажите поля"},
      {{"get", "nosuch", "--port", "1"}, cli::kUsage, "нет поля nosuch"},
      {{"set", "warn1", "--port", "1"}, cli::kUsage, "ожидается ИМЯ=ЗНАЧЕНИЕ"},
      {{"set", "dac1Gain=1", "--port", "1"}, cli::kUsage, "только для чтения"},
      {{"set", "warn1=1", "warn1=2", "--port", "1"}, cli::kUsage, "задано дважды"},
      {{"set", "warn1=1001", "alarm1=x", "--port", "1"},
       cli::kOutOfBounds,
       "alarm1=x не принято: Enter a number."},
      {{"calibrate", "x", "--port", "1"}, cli::kUsage, "укажите канал"},
      {{"send", "a", "--as", "boot.bin", "--port", "1"}, cli::kUsage, "table.bin"},
      {{"info", "--port", "1", "--id", "rk.dll,1,57600,100,300"}, cli::kUsage, "либо --port"},
      {{"info", "--id", "modbus,1,57600,100,300"}, cli::kUsage, "строка идентификации"},
      {{"info", "--port", "COM17"}, cli::kUsage, "COM17: ожидается COM1-COM16"},
      {{"info", "--port", "/dev/no-such-port"}, cli::kUsage, "не сопоставлен"},
      {{"watch", "--count", "0", "--port", "1"}, cli::kUsage, "--count 0: ожидается число"},
      {{"info", "--port", "1", "--address", "0"}, cli::kUsage, "от 1 до 247"},
      {{"info", "--baud", "9600"}, cli::kUsage, "вместе с --port"},
  };
  for (const Case &c : cases) {
    const Ran r = runTool(c.argv);
    std::string line;
    // The command line is rebuilt only so a failing case shows which arguments it ran.
    for (const char *a : c.argv)
      line += std::string(a) + " ";
    EXPECT_EQ(r.code, c.code) << line << r.err;
    // Help goes to standard output and errors to standard error, so the text is searched in both
    // at once.
    EXPECT_NE((r.out + r.err).find(c.text), std::string::npos) << line << "\n" << r.out << r.err;
  }
}

// ---- Fields: the dialogs' rules ----

TEST(Fields, ValuesReadAndCheckedAsTheDialogsDo) {
  struct Case {
    const char *field, *text;
    std::optional<double> value;  // nothing: refused
    std::string message;
  };
  // Accepted values are written as float literals such as 0.6f, so a float field must give exactly
  // the float nearest to the text, not the double. Text after a leading number is ignored ("12abc"
  // gives 12), NaN is refused, and "-1" is accepted for the number field.
  const Case cases[] = {
      {"warn1", "0.6", 0.6f, ""},
      {"warn1", "1001", {}, "Enter a number between 0 and 1000."},
      {"warn1", "abc", {}, "Enter a number."},
      {"warn1", "12abc", 12, ""},  // "%lf": the leading number
      {"alarmSamples", "0", {}, "Enter a number between 1 and 100."},
      {"averagingSamples", "33", {}, "Enter a number between 1 and 32."},
      {"fullScaleValue", "0.5", {}, "Enter a number between 1 and 1000."},
      {"minValue", "-5", -5, ""},
      {"dacMode2", "2", 2, ""},
      {"dacMode2", "3", {}, "Enter an integer between 0 and 2."},
      {"dacMode1", "x", {}, "Enter an integer between 0 and 2."},
      {"number", "abc", {}, "Enter a positive integer."},
      {"number", "-1", -1, ""},  // wraps to 4294967295, which the sensor keeps as -1
      {"sensorNumber", "4321", 4321, ""},
      {"address", "248", {}, "Enter an integer between 0 and 247."},
      {"address", "300", {}, "Enter an integer between 0 and 255."},
      {"adcMaxVoltage", "614.4", 614.4f, ""},
      {"adcMaxVoltage", "614.5", {}, "Enter a number between 0 and 614.4."},
      {"startFrequencyIndex", "0", {}, "Enter a number between 1 and 100."},
      {"speed", "9600", 9600, ""},
      {"speed", "115200", {}, "выберите одну из скоростей: 1200 2400 4800 9600 19200 38400 57600"},
      {"channelFlags", "8", {}, "Enter an integer between 0 and 7."},
      {"warn1", "nan", {}, "Enter a number."},
  };
  for (const Case &c : cases) {
    const cli::Field *f = cli::findField(c.field);
    ASSERT_NE(f, nullptr) << c.field;
    std::string message;
    const auto v = cli::readValue(*f, c.text, message);
    SCOPED_TRACE(std::string(c.field) + "=" + c.text);
    ASSERT_EQ(v.has_value(), c.value.has_value()) << message;
    if (v) {
      // Whole fields give their result in integer and the others in number; both are widened to
      // double so one expected column serves both kinds.
      EXPECT_EQ(v->whole ? static_cast<double>(v->integer) : v->number, *c.value);
    } else {
      // On refusal the message is compared in full, as the dialog would show it.
      EXPECT_EQ(message, c.message);
    }
  }
}

TEST(Fields, EveryConfigurationFieldHasANameAndAMeaning) {
  // A record filled by hand, so valueOf can be checked without a sensor; the sensor number is
  // negative to show that it prints with a sign.
  device::MeasurementRecord rec;
  rec.config.warn2 = 0.6f;
  rec.config.sensorNumber = -7;
  rec.speedText = "19200";
  rec.address = 9;
  int floats = 0;
  // Every field must have a meaning for kind 1, and only fields that point into the configuration
  // block are counted as floats: 36 of them.
  for (const cli::Field &f : cli::allFields()) {
    EXPECT_FALSE(cli::meaningOf(f, 1).empty()) << f.name;
    floats += f.member != nullptr;
  }
  // 38 fields of the configuration block; the number and the flags are whole.
  EXPECT_EQ(floats, 36);
  EXPECT_EQ(cli::valueOf(*cli::findField("warn2"), rec).text(), "0.6");
  EXPECT_EQ(cli::valueOf(*cli::findField("number"), rec).text(), "-7");
  EXPECT_EQ(cli::valueOf(*cli::findField("speed"), rec).text(), "19200");
  EXPECT_EQ(cli::valueOf(*cli::findField("address"), rec).text(), "9");
  // The second argument changes the unit and the meaning of one and the same field, as the kind 1
  // and kind 2 pairs below show.
  EXPECT_EQ(cli::unitOf(*cli::findField("warn2"), 1), "мкм");
  EXPECT_EQ(cli::unitOf(*cli::findField("warn2"), 2), "мм/с");
  EXPECT_EQ(cli::meaningOf(*cli::findField("alarm3"), 1), "Аварийная уставка \"зазор\" max");
  EXPECT_EQ(cli::meaningOf(*cli::findField("alarm3"), 2), "Аварийная уставка канала Y");
}

// ---- Points files ----

TEST(PointsFile, SeparatorsHeaderAndComments) {
  // One file with every separator the reader takes (comma, semicolon, tab, spaces), plus a comment
  // line, a header, a blank line, a trailing comment and a CRLF ending.
  std::istringstream in(
      "# bench 3, 2026-05-01\n"
      "reference; Us\n"
      "0.40, 0.421\n"
      "\n"
      "1.6;1.1   # a comment\n"
      "3.05\t1.6\n"
      "  4.55   1.95  \r\n");
  std::string error;
  const auto rows = cli::readPoints(in, 2, error);
  ASSERT_TRUE(rows) << error;
  // The comment, the header and the blank line give no rows, which leaves the four lines that hold
  // numbers.
  ASSERT_EQ(rows->size(), 4u);
  EXPECT_EQ((*rows)[0].reference, 0.4f);
  EXPECT_EQ((*rows)[0].voltage, 0.421f);
  EXPECT_EQ((*rows)[0].line, 3);
  EXPECT_EQ((*rows)[3].reference, 4.55f);
  EXPECT_EQ((*rows)[3].voltage, 1.95f);
}

TEST(PointsFile, RefusedFiles) {
  struct Case {
    const char *text;
    int columns;
    std::string message;
  };
  // A decimal comma splits "0,42" in two, so that line is refused for having three numbers, not
  // for a bad number. A header is allowed only on the first line, and a file with no points is
  // refused even when nothing in it is malformed.
  const Case cases[] = {
      {"0.4, 0.42\n1.6\n", 2, "строка 2: ожидается 2 числа"},
      {"10, 0.8\n", 3, "строка 1: ожидается 3 числа"},
      {"0.4, 0,42\n", 2, "а их 3"},  // a decimal comma
      {"0.4, 1.2V\n", 2, "\"1.2V\" не число"},
      {"0.4, nan\n", 2, "\"nan\" не число"},
      {"Us, S\nbad, 1\n", 2, "строка 2: \"bad\" не число"},  // only the first line may be a header
      {"# nothing\n\n", 2, "ни одной точки"},
  };
  for (const Case &c : cases) {
    std::istringstream in(c.text);
    std::string error;
    EXPECT_FALSE(cli::readPoints(in, c.columns, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

// ---- JSON, times, exit codes, the progress bar ----

TEST(Json, DocumentsAndLines) {
  // The pretty form indents by two spaces and escapes quotes and newlines in strings. It writes
  // NaN as null, shows an empty object as {} and ends the document with a newline.
  cli::Json j;
  j.beginObject().member("com", 1).member("id", "rk.dll,\"1\"\n").member("x", 0.6f);
  j.member("nan", std::nanf("")).key("list").beginArray().value(true).null().endArray();
  j.key("empty").beginObject().endObject().endObject();
  EXPECT_EQ(j.str(),
            "{\n  \"com\": 1,\n  \"id\": \"rk.dll,\\\"1\\\"\\n\",\n  \"x\": 0.6,\n  \"nan\": null,"
            "\n  \"list\": [\n    true,\n    null\n  ],\n  \"empty\": {}\n}\n");
  // Passing false gives the one-line form used for JSON lines: no spaces, one newline at the end.
  // Floats are written in their shortest form, so 1e-7f prints as 1e-07 and 100000.0f without a
  // fraction.
  cli::Json line(false);
  line.beginArray().value(int64_t{-3}).value(1e-7f).value(100000.0f).endArray();
  EXPECT_EQ(line.str(), "[-3,1e-07,100000]\n");
}

TEST(Times, Rfc3339InUtcWithMilliseconds) {
  using namespace std::chrono;
  // The time is given in milliseconds since the epoch, so the three fractional digits come from
  // the last three digits of the count; the epoch itself prints as all zeros.
  const system_clock::time_point t{milliseconds(1777638896789LL)};
  EXPECT_EQ(cli::rfc3339(t), "2026-05-01T12:34:56.789Z");
  EXPECT_EQ(cli::rfc3339(system_clock::time_point{}), "1970-01-01T00:00:00.000Z");
  // Seconds are padded to two digits after the minutes (65000 ms gives 1 min and 05 s), and a
  // duration under a second still shows as 1 s.
  EXPECT_EQ(cli::durationText(milliseconds(65000)), "1 мин 05 с");
  EXPECT_EQ(cli::durationText(milliseconds(1)), "1 с");
}

TEST(ExitCodes, ByResult) {
  // Success ends with kDone and silence with kNoSensor. Any Modbus exception from the sensor ends
  // with kRefused, both a named one and one built from RK_ERR_EXCEPTION_BASE. A malformed reply
  // and a system error both end with kFailed.
  EXPECT_EQ(cli::exitFor(RK_OK), cli::kDone);
  EXPECT_EQ(cli::exitFor(RK_ERR_NO_REPLY), cli::kNoSensor);
  EXPECT_EQ(cli::exitFor(RK_ERR_ILLEGAL_ADDRESS), cli::kRefused);
  EXPECT_EQ(cli::exitFor(RK_ERR_EXCEPTION_BASE + 0x5A), cli::kRefused);
  EXPECT_EQ(cli::exitFor(RK_ERR_BAD_REPLY), cli::kFailed);
  EXPECT_EQ(cli::exitFor(RK_SYS_ACCESS_DENIED), cli::kFailed);
  EXPECT_EQ(cli::resultText(RK_ERR_NO_REPLY), "нет ответа от датчика");
}

TEST(Progress, Bar) {
  // 40 columns: the bar takes what the text leaves, less a column.
  EXPECT_EQ(cli::progressBar(3072, 6144, 40), "[######       ] 3072 из 6144 байт (50%)");
  // A total of zero shows as complete instead of dividing by zero.
  EXPECT_EQ(cli::progressBar(0, 0, 40).find("(100%)") != std::string::npos, true);
}

// ---- The scan plan and the target ----

TEST(ScanPlan, PortsSpeedsAddressesAndTiming) {
  std::string error;
  // The ports mix a range, COMn, a bare number and lower case, with COM2 given twice; the plan
  // keeps each port once, in ascending order.
  auto args = parse({"scan", "--ports", "5-6,COM1,2,com2", "--speeds", "57600,9600", "--addresses",
                     "1-247", "--timeout", "50"},
                    error);
  ASSERT_TRUE(args);
  auto plan = cli::scanPlanOf(*args, error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->coms, (std::vector<int>{1, 2, 5, 6}));
  // The rows index the speed list 1200 to 57600, so 9600 is row 3 and 57600 is row 6, whatever
  // order the option lists them in.
  EXPECT_EQ(plan->speedRows, (std::vector<int>{3, 6}));  // the dialog's order, not the list's
  EXPECT_EQ(plan->from, 1);
  EXPECT_EQ(plan->to, 247);
  // With --timeout 50, a probe at row 3 makes one attempt with a 50 ms timeout and a 5 ms poll,
  // and a silent address costs 55 ms, which matches 50 + 5.
  const cli::ProbeTiming t = cli::probeTiming(*plan, 3);
  EXPECT_EQ(t.pollMs, 5u);
  EXPECT_EQ(t.timeoutMs, 50u);
  EXPECT_EQ(t.attempts, 1);
  EXPECT_EQ(cli::silentProbeMs(*plan, 3), 55u);

  // Without --timeout the dialog's probe: its retry cycle per speed.
  args = parse({"scan", "--ports", "1", "--addresses", "5"}, error);
  plan = cli::scanPlanOf(*args, error);
  ASSERT_TRUE(plan) << error;
  EXPECT_EQ(plan->speedRows.size(), 7u);
  EXPECT_EQ(plan->from, 5);
  EXPECT_EQ(plan->to, 5);
  // Without --timeout a silent probe costs less at each faster speed, from 4500 ms at row 0 down
  // to 1200 ms at row 3.
  EXPECT_EQ(cli::silentProbeMs(*plan, 0), 4500u);  // 1200 bit/s
  EXPECT_EQ(cli::silentProbeMs(*plan, 1), 3000u);
  EXPECT_EQ(cli::silentProbeMs(*plan, 2), 1800u);
  EXPECT_EQ(cli::silentProbeMs(*plan, 3), 1200u);

  // The empty list and the others still parse as options; it is scanPlanOf that refuses them: 0
  // and 17 lie outside COM1-COM16, 3-1 runs backwards, and COMx has no number.
  for (const char *bad : {"0", "17", "3-1", "COMx", ""}) {
    args = parse({"scan", "--ports", bad}, error);
    EXPECT_FALSE(cli::scanPlanOf(*args, error)) << bad;
  }
}

TEST(Target, PortIdAndTheIniFile) {
  TempDir dir;
  ::setenv("RK_COM5", (dir.path() / "ttyX").c_str(), 1);
  EXPECT_EQ(cli::comNumberOf("COM7"), 7);
  EXPECT_EQ(cli::comNumberOf("com16"), 16);
  EXPECT_EQ(cli::comNumberOf("3"), 3);
  EXPECT_EQ(cli::comNumberOf("COM17"), std::nullopt);
  EXPECT_EQ(cli::comNumberOf((dir.path() / "ttyX").string()), 5);
  EXPECT_EQ(cli::comNumberOf((dir.path() / "ttyY").string()), std::nullopt);
  // The id string is rk.dll, the COM number, the speed and two trailing numbers; those numbers are
  // larger at 1200 than at 9600, and 115200 gets the same pair as 9600.
  EXPECT_EQ(cli::idStringFor(3, 9600), "rk.dll,3,9600,100,300");
  EXPECT_EQ(cli::idStringFor(1, 1200), "rk.dll,1,1200,500,1000");
  EXPECT_EQ(cli::idStringFor(1, 115200), "rk.dll,1,115200,100,300");

  std::string error;
  // A path given to --port is turned back into COM5 through the RK_COM5 mapping, and --baud and
  // --address fill the rest of the link.
  auto args = parse(
      {"info", "--port", (dir.path() / "ttyX").c_str(), "--baud", "9600", "--address", "7"}, error);
  auto t = cli::resolveTarget(*args, error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->link.idStr, "rk.dll,5,9600,100,300");
  EXPECT_EQ(t->link.address, 7);
  EXPECT_TRUE(t->iniPath.empty());  // a changed exchange goes to no INI file

  // DeviceId 300 does not fit in a byte, and only its low 8 bits are kept: 300 - 256 = 44. The COM
  // number, 2, comes from the second field of IdStr.
  const fs::path ini = dir.path() / "sentune.ini";
  write(ini, "[SETTINGS]\nIdStr=rk.dll,2,19200,100,300\nDeviceId=300\n");
  args = parse({"info", "--ini", ini.c_str()}, error);
  t = cli::resolveTarget(*args, error);
  ASSERT_TRUE(t) << error;
  EXPECT_EQ(t->link.idStr, "rk.dll,2,19200,100,300");
  EXPECT_EQ(t->link.address, 44);  // the low 8 bits, as sentune takes them
  EXPECT_EQ(t->com, 2);
  EXPECT_EQ(t->iniPath, ini.string());

  // An INI file without IdStr is refused even though its DeviceId is valid.
  write(ini, "[SETTINGS]\nDeviceId=1\n");
  EXPECT_FALSE(cli::resolveTarget(*args, error));
  EXPECT_NE(error.find("нет IdStr"), std::string::npos) << error;
  ::unsetenv("RK_COM5");
}

// ---- Ports ----

// A sysfs tree as Linux shows an FTDI adapter: the tty's device is the
// usb-serial port (driver ftdi_sio, latency_timer), two levels below the USB
// device with its vendor, product and serial number.
TEST(Ports, UsbAdapterFromSysfs) {
  TempDir dir;
  // Under the temp directory: a USB device directory holding the vendor, product and serial files,
  // and two levels below it the port directory with latency_timer and a driver link.
  const fs::path sys = dir.path() / "sys";
  const fs::path usb = sys / "devices/pci0000:00/usb1/1-1";
  const fs::path port = usb / "1-1:1.0/ttyUSB0";
  write(usb / "idVendor", "0403\n");
  write(usb / "idProduct", "6001\n");
  write(usb / "serial", "A5XK3RJT\n");
  write(port / "latency_timer", "16\n");
  fs::create_directories(sys / "bus/usb-serial/drivers/ftdi_sio");
  // The driver link points at a directory named ftdi_sio, and that name is what p.driver must
  // read.
  fs::create_directory_symlink(sys / "bus/usb-serial/drivers/ftdi_sio", port / "driver");
  fs::create_directories(port / "tty/ttyUSB0");
  // The tty's device link leads back to the port directory, and class/tty links to the tty; from
  // the tty name the port is reached through these links.
  fs::create_directory_symlink(port, port / "tty/ttyUSB0/device");
  fs::create_directories(sys / "class/tty");
  fs::create_directory_symlink(port / "tty/ttyUSB0", sys / "class/tty/ttyUSB0");
  // The device node is an empty regular file; the by-id link and the ttyBench link both point at
  // it.
  const fs::path node = dir.path() / "dev/ttyUSB0";
  write(node, "");
  const fs::path byId = dir.path() / "dev/serial/by-id";
  fs::create_directories(byId);
  fs::create_symlink(node, byId / "usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0");
  const fs::path link = dir.path() / "ttyBench";
  fs::create_symlink(node, link);

  // The three roots replace the sysfs root, /proc and the by-id directory. The port is named
  // through ttyBench, yet path must come out as the canonical node and byId as the link that
  // points at that node.
  const cli::PortInfo p =
      cli::inspectPort(5, link.string(), {sys.string(), "/proc", byId.string()});
  EXPECT_TRUE(p.exists);
  EXPECT_EQ(p.path, fs::canonical(node).string());
  EXPECT_EQ(p.driver, "ftdi_sio");
  EXPECT_EQ(p.usbVendor, "0403");
  EXPECT_EQ(p.usbProduct, "6001");
  EXPECT_EQ(p.usbSerial, "A5XK3RJT");
  EXPECT_EQ(p.latencyMs, 16);
  EXPECT_EQ(fs::path(p.byId).filename(), "usb-FTDI_FT232R_USB_UART_A5XK3RJT-if00-port0");
  EXPECT_FALSE(p.held());
  // A latency of 16 ms gives a hint that names the delay and the exact sysfs file to lower, built
  // from the tty name.
  EXPECT_EQ(cli::latencyHint(p),
            "задержка FTDI 16 мс: каждый ответ датчика приходит до 16 мс позже; уменьшите ее: "
            "echo 1 | sudo tee /sys/bus/usb-serial/devices/ttyUSB0/latency_timer");

  // At 1 ms there is no hint; an empty by-id root is also accepted.
  write(port / "latency_timer", "1\n");
  EXPECT_EQ(cli::latencyHint(cli::inspectPort(5, link.string(), {sys.string(), "/proc", ""})), "");
  // With only a path, inspectPort uses its own roots; a path that does not exist gives exists
  // false.
  const cli::PortInfo missing = cli::inspectPort(3, (dir.path() / "nothing").string());
  EXPECT_FALSE(missing.exists);
}

}  // namespace
