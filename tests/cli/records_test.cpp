// qvzctl's calibration records against a qvzsim process: calibrate --send
// writes the record sentune writes, in sentune's Data directory, with its
// certificate; verify adds readings as left from a file and at Enter, only
// while the sensor holds the record's tables; records lists them. qvzctl
// and sentune-certificate are installed side by side in a directory of the
// test's own, where sentune's INI file and Data directory then lie.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "records/record.h"
#include "records/store.h"
#include "tests/cli/cli_bench.h"

namespace {

using clitest::Ran;
using clitest::ScratchDir;
using clitest::SimProcess;
namespace fs = std::filesystem;

constexpr double kGaps[] = {0.00, 0.40, 0.90, 1.60, 2.30, 3.05, 3.80, 4.55, 5.30, 6.05};

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string &text, const std::string &part) {
  return text.find(part) != std::string::npos;
}

// CRC-16/MODBUS, the sensor's checksum of a file.
uint16_t crc16(const std::string &bytes) {
  uint16_t crc = 0xFFFF;
  for (char c : bytes) {
    crc ^= static_cast<uint8_t>(c);
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

int pdfPages(const std::string &pdf) {
  std::string info;
  if (FILE *p = ::popen(("pdfinfo '" + pdf + "' 2>/dev/null").c_str(), "r")) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
      info.append(buf, n);
    ::pclose(p);
  }
  const size_t at = info.find("Pages:");
  return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
}

class QvzctlRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char *exe : {QVZCTL_EXE, CERTIFICATE_EXE})
      fs::copy_file(exe, dir.path() / fs::path(exe).filename());
    std::ofstream(dir / "sentune.ini") << "[RECORDS]\nOperator=Петров П. П.\nWorkstation=стенд 2\n";
    sim = std::make_unique<SimProcess>(1, dir / "tty1",
                                       std::vector<std::string>{"type=1,address=1,serial=1234"});
  }
  void TearDown() override {
    sim.reset();
    ::unsetenv("RK_COM1");
  }

  Ran qvzctl(std::vector<std::string> args, const std::string &input = {}) {
    args.insert(args.end(), {"--port", "1"});
    return clitest::runProgram(dir / "qvzctl", args, input);
  }
  // An input of the simulated sensor with the bench at `gap`.
  double input(double gap, const std::string &name) {
    sim->command("gap " + std::to_string(gap));
    for (const std::string &line : sim->command("inputs")) {
      std::istringstream words(line);
      std::string reg, key;
      double v = 0;
      if (words >> reg >> key >> v && key == name) return v;
    }
    ADD_FAILURE() << "no input " << name;
    return 0;
  }
  std::string recordsDir() const { return dir / "Data/1234/records"; }
  std::vector<std::string> recordFiles() const { return records::recordFiles(recordsDir()); }
  records::Record record(const std::string &path) const {
    records::Record r;
    std::string error;
    EXPECT_TRUE(records::readRecordFile(path, r, &error)) << path << ": " << error;
    return r;
  }
  // A file of lines "a b".
  std::string lines(const std::string &name, const std::vector<std::pair<double, double>> &rows) {
    std::ofstream f(dir / name);
    for (const auto &[a, b] : rows)
      f << a << " " << b << "\n";
    return dir / name;
  }

  ScratchDir dir;
  std::unique_ptr<SimProcess> sim;
};

TEST_F(QvzctlRecords, CalibrateWithSendWritesTheRecordAndVerifyAddsReadingsToIt) {
  std::vector<std::pair<double, double>> points;
  for (double g : kGaps)
    points.emplace_back(g, input(g, "voltageUs"));
  const std::string pointsFile = lines("s.txt", points);

  // Without --send the tables are not in the sensor: no record.
  Ran r = qvzctl({"calibrate", "s", "--points", pointsFile});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(recordFiles().empty());

  r = qvzctl({"calibrate", "s", "--points", pointsFile, "--send", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(recordFiles().size(), 1u);
  const std::string json = recordFiles()[0];
  EXPECT_TRUE(contains(r.out, "\"record\": {\n    \"file\": \"" + json + "\"")) << r.out;
  records::Record rec = record(json);
  const records::Calibration &c = rec.calibration;
  EXPECT_TRUE(c.program.starts_with("qvzctl ")) << c.program;
  EXPECT_EQ(c.operatorName, "Петров П. П.");
  EXPECT_EQ(c.workstation, "стенд 2");
  EXPECT_EQ(c.sensor.number, 1234);
  EXPECT_EQ(c.sensor.port, "COM1");
  EXPECT_EQ(c.kind, records::Kind::Tables);
  sim->command("savefile table.bin " + dir / "held.bin");
  ASSERT_TRUE(c.table.has_value());
  EXPECT_EQ(c.table->checksum, crc16(readFile(dir / "held.bin"))) << "the table the sensor holds";
  ASSERT_EQ(c.channels.size(), 1u);
  const records::Channel &s = c.channels[0];
  ASSERT_EQ(s.points.size(), 10u);
  for (size_t i = 0; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(s.points[i].reference, kGaps[i], 1e-6);
    ASSERT_TRUE(s.points[i].voltage);
    EXPECT_NEAR(*s.points[i].voltage, points[i].second, 1e-4);
    EXPECT_TRUE(s.points[i].voltageTyped) << "Us from the file, not measured";
    EXPECT_FALSE(s.points[i].asFound) << "no reading of the sensor in a points file of S";
  }
  EXPECT_EQ(records::overallVerdict(rec), records::Verdict::Pending);
  EXPECT_EQ(pdfPages(records::certificatePath(json)), 1);
  const std::string written = readFile(json);

  // Readings as left from a file: the sensor's S at three gaps.
  std::vector<std::pair<double, double>> readings;
  for (double g : {1.0, 2.5, 4.0})
    readings.emplace_back(g, input(g, "valueSZ"));
  r = qvzctl({"verify", "s", "--points", lines("v.txt", readings)});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "добавлено показаний 3, заключение: годен")) << r.out;
  rec = record(json);
  ASSERT_EQ(rec.asLeft.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(rec.asLeft[i].channel, "S");
    EXPECT_NEAR(rec.asLeft[i].reading, readings[i].second, 1e-6);
  }
  EXPECT_EQ(records::overallVerdict(rec), records::Verdict::Pass);
  // What the record held stays byte for byte.
  const size_t held = written.find("\n  \"asLeft\": ");
  EXPECT_EQ(readFile(json).substr(0, held), written.substr(0, held));

  // A reading at Enter: the reference typed, the sensor's live S taken; one
  // out of tolerance makes the record "не годен".
  const double live = input(3.0, "valueSZ");
  r = qvzctl({"verify", "s", "--json"}, "3.0\n.\n");
  ASSERT_EQ(r.code, 0) << r.err;
  r = qvzctl({"verify", "s"}, "x\n2.0\n.\n");
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.err, "нужно число")) << r.err;
  rec = record(json);
  ASSERT_EQ(rec.asLeft.size(), 5u);
  EXPECT_NEAR(rec.asLeft[3].reading, live, 1e-4);
  EXPECT_EQ(records::overallVerdict(rec), records::Verdict::Fail) << "S at 3.0 mm against 2.0";
  const int pages = pdfPages(records::certificatePath(json));
  EXPECT_TRUE(pages == 1 || pages == 2) << pages;
  // Its pages among the screenshots, for a person to look at.
  fs::create_directories(SENTUNE_TEST_ARTIFACTS);
  for (int page = 1; page <= 9; ++page)
    fs::remove(fs::path(SENTUNE_TEST_ARTIFACTS) /
               ("qvzctl_certificate-" + std::to_string(page) + ".png"));
  EXPECT_EQ(std::system(("pdftoppm -r 100 -png '" + records::certificatePath(json) + "' '" +
                         SENTUNE_TEST_ARTIFACTS + "/qvzctl_certificate'")
                            .c_str()),
            0);

  // The list: by the sensor, and by its number without asking it.
  r = qvzctl({"records", "--json"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, "\"number\": \"" + c.number + "\"")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"asLeft\": 5,")) << r.out;
  EXPECT_TRUE(contains(r.out, "\"verdict\": \"fail\"")) << r.out;
  r = clitest::runProgram(dir / "qvzctl", {"records", "--number", "1234"});
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_TRUE(contains(r.out, c.number + "  ")) << r.out;
  EXPECT_TRUE(contains(r.out, "не годен")) << r.out;
}

TEST_F(QvzctlRecords, VerifyAddsNothingWithoutTheRecordsTables) {
  // No record of W, nor of S yet.
  Ran r = qvzctl({"verify", "w", "--points", lines("w.txt", {{10, 10}})});
  EXPECT_EQ(r.code, 5);
  EXPECT_TRUE(contains(r.err, "нет протокола калибровки канала W")) << r.err;

  std::vector<std::pair<double, double>> points;
  for (double g : {0.4, 1.6, 3.05})
    points.emplace_back(g, input(g, "voltageUs"));
  r = qvzctl({"calibrate", "s", "--points", lines("s.txt", points), "--send"});
  ASSERT_EQ(r.code, 0) << r.err;
  ASSERT_EQ(recordFiles().size(), 1u);
  EXPECT_TRUE(contains(r.out, "сертификат: " + records::certificatePath(recordFiles()[0])))
      << r.out;

  // Other tables sent since: the record no longer describes the sensor.
  std::string other = readFile(
      recordFiles().size() ? record(recordFiles()[0]).calibration.table->path : std::string());
  other[200] ^= 0x11;
  std::ofstream(dir / "other.cf", std::ios::binary) << other;
  r = qvzctl({"send", dir / "other.cf"});
  ASSERT_EQ(r.code, 0) << r.err;
  r = qvzctl({"verify", "s", "--points", lines("v.txt", {{1.0, 1.0}})});
  EXPECT_EQ(r.code, 5);
  EXPECT_TRUE(contains(r.err, "в датчике не те таблицы")) << r.err;
  EXPECT_TRUE(record(recordFiles()[0]).asLeft.empty());

  // A file that is no file of readings changes nothing either.
  r = qvzctl({"verify", "s", "--points", lines("bad.txt", {{1.0, 1.0}}) + ".missing"});
  EXPECT_EQ(r.code, 1);
}

}  // namespace
