// The certificate of a record with both channels of a gap and vibration
// sensor (ten S points, eight W points, readings as left of each): two pages
// that poppler reads, naming the sensor, the record, both channels and the
// verdict; and sentune-certificate, which makes a certificate for a record
// file, with its exit status for each way a call can fail.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "certificate/certificate.h"
#include "records/record.h"
#include "records/store.h"

namespace {

namespace fs = std::filesystem;
using namespace records;

// The command's standard output is read to end of file in 4 KiB chunks. Status becomes the exit
// code, or −1 after a signal. If popen fails, the output is empty and status is left as the caller
// set it, which is why callers start it at −1.
std::string run(const std::string &command, int *status = nullptr) {
  std::string out;
  if (FILE *p = ::popen(command.c_str(), "r")) {
    char buf[4096];
    size_t n = 0;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
      out.append(buf, n);
    const int rc = ::pclose(p);
    if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }
  return out;
}

// Returns 0 when pdfinfo fails or prints no "Pages:" line. atoi starts just past the six-character
// label and skips the spaces before the count.
int pdfPages(const std::string &pdf) {
  int status = -1;
  const std::string info = run("pdfinfo '" + pdf + "' 2>/dev/null", &status);
  const size_t at = info.find("Pages:");
  if (status != 0 || at == std::string::npos) return 0;
  return std::atoi(info.c_str() + at + 6);
}

// A table of 750 samples of f over [lo, hi].
Curve curve(float lo, float hi, double (*f)(double)) {
  // Samples are taken at lo + (hi−lo)·i/750 for i from 0 to 749, so hi itself is never sampled;
  // over 0.05–2.3 the step is 0.003.
  Curve c{lo, hi, {}};
  for (int i = 0; i < 750; ++i)
    c.samples.push_back(static_cast<float>(f(lo + (hi - lo) * i / 750.0)));
  return c;
}

// The time of day is joined into a fixed local timestamp. The source is always the bench.
Verification reading(const char *channel, const char *time, double reference, double value) {
  Verification v;
  v.channel = channel;
  v.localTime = std::string("2026-12-09T") + time + "+03:00";
  v.reference = reference;
  v.source = "bench";
  v.reading = value;
  return v;
}

// A tables record of S and W as sentune writes one, with three readings as
// left of each channel, all within tolerance.
Record bothChannels() {
  Calibration c;
  c.number = "1234-20261209-01";
  c.localTime = "2026-12-09T14:05:33+03:00";
  c.utcTime = "2026-12-09T11:05:33Z";
  c.operatorName = "Иванов И. И.";
  c.workstation = "стенд 1";
  c.program = "sentune 0.1.0";
  c.sensor = {1, 1234, "2.05", "COM1", 57600, 1};
  c.kind = Kind::Tables;
  c.references = {{"bench", {}, {}, 0, 0}, {"e140", "E-140", "E140-0042", 30018.8, 15008}};
  // A 6144-byte table with checksum 0x1bdf, which the certificate must print in upper case as
  // 0x1BDF.
  c.table = TableFile{"/home/tech/Data/1234/09122026_1405.cf", "table.bin", 6144, 0x1bdf};

  Channel s{"S", "mm", {2.0, 0.02, 0}, {}, {{"Ks2", 1.0, 1.0}}, {}};
  const double gaps[] = {0.00, 0.40, 0.90, 1.60, 2.30, 3.05, 3.80, 4.55, 5.30, 6.05};
  for (int i = 0; i < 10; ++i) {
    Point p;
    p.n = i + 1;
    p.reference = gaps[i];
    p.source = "bench";
    // Us rises with the square root of the gap: gap 0 gives 0.05 V and gap 6.05 gives 2.3 V, the
    // same span the S curves cover.
    p.voltage = 0.05 + 2.25 * std::sqrt(gaps[i] / 6.05);
    // Only the fifth point, gap 2.30, is marked as typed, which is what the certificate's asterisk
    // footnote is checked for.
    p.voltageTyped = i == 4;
    p.asFound = gaps[i] * 1.03;
    s.points.push_back(p);
  }
  s.graph =
      Graph{0.0f,
            2.5f,
            0.0f,
            6.0f,
            curve(0.05f, 2.3f, [](double u) { return 6.05 * u * u / 5.1; }),
            curve(0.05f, 2.3f, [](double u) { return 6.05 * (u - 0.05) * (u - 0.05) / 5.06; })};
  c.channels.push_back(s);

  Channel w{"W", "um", {5.0, 0.5, 0}, {}, {{"Kw2", 1.0, 1.02}}, {}};
  for (int i = 0; i < 8; ++i) {
    Point p;
    p.n = i + 1;
    p.reference = 70.36;
    p.source = "e140";
    p.referenceVolts = 7.0711;
    p.frequency = 160;
    // Gaps run from 0.6 to 4.1 in steps of 0.5, with readings taken at a 160 Hz reference.
    p.gap = 0.6 + 0.5 * i;
    p.voltage = 0.55 + 0.17 * i;
    p.value = 0.65 + 0.2 * i;
    p.asFound = 70.36 * (0.9 + 0.03 * i);
    w.points.push_back(p);
  }
  w.graph = Graph{0.5f,
                  2.0f,
                  0.1f,
                  5.1f,
                  curve(0.5f, 2.0f, [](double u) { return 0.4 + u * u / 2; }),
                  curve(0.55f, 1.74f, [](double u) { return 0.35 + u * u / 1.9; })};
  c.channels.push_back(w);

  Record r{c, {}};
  r.asLeft = {reading("S", "14:20:01", 1.0, 1.004),  reading("S", "14:21:12", 2.5, 2.51),
              reading("S", "14:22:40", 4.0, 3.98),   reading("W", "14:30:05", 70.36, 71.2),
              reading("W", "14:31:15", 70.36, 69.9), reading("W", "14:32:30", 140.7, 142.0)};
  return r;
}

class Certificates : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named by process id, so concurrent runs of this binary do not share files;
    // TearDown removes it after each test.
    dir = fs::temp_directory_path() / ("certificate_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(Certificates, BothChannelsOnTwoPages) {
  const Record r = bothChannels();
  // The verdict is asserted first, so a fixture that no longer passes fails here instead of at the
  // printed "ГОДЕН".
  ASSERT_EQ(overallVerdict(r), Verdict::Pass);
  const std::string pdf = (dir / "both.pdf").string();
  // An empty string from writeCertificate means success.
  ASSERT_EQ(certificate::writeCertificate(r, pdf), "");
  EXPECT_EQ(pdfPages(pdf), 2);
  const std::string text = run("pdftotext -layout '" + pdf + "' -");
  for (const char *expected :
       {"ПРОТОКОЛ КАЛИБРОВКИ № 1234-20261209-01", "QVZ № 1234", "Канал S — зазор, мм",
        "Канал W — виброперемещение, мкм", "E140-0042", "0x1BDF", "* напряжение введено оператором",
        "Заключение: ГОДЕН", "Страница 2 из 2"}) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  }

  // The pages as pictures among the screenshots.
  const fs::path artifacts = SENTUNE_TEST_ARTIFACTS;
  fs::create_directories(artifacts);
  // Page images from an earlier run are removed first so a shorter certificate leaves no stale
  // pages. pdftoppm names each page with a -<n> suffix.
  for (int page = 1; page <= 9; ++page)
    fs::remove(artifacts / ("certificate_tables_sw-" + std::to_string(page) + ".png"));
  int status = -1;
  run("pdftoppm -r 100 -png '" + pdf + "' '" + (artifacts / "certificate_tables_sw").string() + "'",
      &status);
  EXPECT_EQ(status, 0);
}

TEST_F(Certificates, SentuneCertificateMakesOneForARecordFile) {
  // The path to sentune-certificate comes from the environment; without it the test stops.
  const char *program = std::getenv("SENTUNE_CERTIFICATE");
  ASSERT_NE(program, nullptr);
  const fs::path json = dir / "1234-20261209-01.json";
  std::ofstream(json) << recordText(bothChannels());
  // This is valid JSON but not a record, so it must fail like a missing file does, with status 2.
  std::ofstream(dir / "broken.json") << "{\"format\": \"something else\"}";

  struct Case {
    const char *name;
    std::string args;
    int status;
    fs::path made;  // the certificate expected, or empty
  };
  // The exit statuses are 0 on success or --help, 1 for a wrong number of arguments, 2 when the
  // record cannot be read, and 5 when the output folder does not exist. With no second name, the
  // PDF goes beside the record under the same stem.
  const Case cases[] = {
      {"beside the record", "'" + json.string() + "'", 0, dir / "1234-20261209-01.pdf"},
      {"where asked", "'" + json.string() + "' '" + (dir / "c.pdf").string() + "'", 0,
       dir / "c.pdf"},
      {"help", "--help", 0, {}},
      {"no record named", "", 1, {}},
      {"too many names", "a.json b.pdf c.pdf", 1, {}},
      {"no such record", "'" + (dir / "none.json").string() + "'", 2, {}},
      {"not a record", "'" + (dir / "broken.json").string() + "'", 2, {}},
      {"a folder that does not exist",
       "'" + json.string() + "' '" + (dir / "none" / "c.pdf").string() + "'",
       5,
       {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int status = -1;
    // Standard error is discarded; only the exit status is checked.
    run(std::string(program) + " " + c.args + " 2>/dev/null", &status);
    EXPECT_EQ(status, c.status);
    // Only cases that name a certificate are opened, and each must have two pages.
    if (!c.made.empty()) {
      EXPECT_EQ(pdfPages(c.made.string()), 2);
    }
  }
}

}  // namespace
