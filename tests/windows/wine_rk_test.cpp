// rk.dll under Wine against the simulated sensor: the C example and
// rk_wine_helper.exe (the library driven line by line) talk to qvzsim on a
// pseudo-terminal that Wine maps as a COM port, and what they did is checked
// in the sensor.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <regex>
#include <sstream>

#include "rk.h"
#include "tests/windows/wine_fixture.h"

namespace winetest {
namespace {

using namespace std::chrono_literals;
using rktest::ChildProcess;

// Status codes are compared as the decimal text that the helper's answers carry, so an expected
// answer can be built as code(RK_...) plus the rest of its line.
std::string code(uint32_t rc) {
  return std::to_string(rc);
}

// A fixed seed gives the same bytes on every run because std::mt19937 is fully specified; only the
// low 8 bits of each output are kept.
std::vector<uint8_t> randomBytes(size_t n, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(n);
  for (uint8_t &b : bytes)
    b = static_cast<uint8_t>(gen());
  return bytes;
}

// CRC-16/MODBUS of a whole file, worked out here on its own.
uint16_t fileChecksum(const std::vector<uint8_t> &bytes) {
  // For an empty file the loop never runs and 0xFFFF comes back, which is the 65535 that EmptyFile
  // expects from the sensor.
  uint16_t crc = 0xFFFF;
  for (const uint8_t b : bytes) {
    crc ^= b;
    for (int i = 0; i < 8; ++i)
      crc = (crc & 1) != 0 ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  // A missing file yields an empty vector, since the stream never opens and both iterators compare
  // equal at once.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char *>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

// A directory of this test's local files.
std::string scratchDirectory() {
  // The process id keeps runs of separate test binaries apart. Tests of one process share the
  // directory, and each test removes it when done.
  const std::string dir =
      std::filesystem::temp_directory_path().string() + "/rk-wine-" + std::to_string(::getpid());
  std::filesystem::create_directories(dir);
  return dir;
}

// ---- exchanges ------------------------------------------------------------

using WineExchange = WineTest;

TEST_F(WineExchange, CExampleWritesAndReadsBack) {
  // The arguments are the COM number and the sensor address. Address 1 answers;
  // CExampleAtASilentAddress passes 9, which does not.
  const rktest::RunResult r = runProgram("rk_example.exe", {std::to_string(com), "1"});
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("open: 00000000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("write: 00000000"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("registers: 1234 "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("good 2 bad 0 failed 0"), std::string::npos) << r.out;
  EXPECT_EQ(sensor->holding(10), 0x1234) << "the example's write reached the sensor";
}

TEST_F(WineExchange, CExampleAtASilentAddress) {
  // The register is read before the run so that the check below holds whatever value it had.
  const auto before = sensor->holding(10);
  const rktest::RunResult r = runProgram("rk_example.exe", {std::to_string(com), "9"});
  EXPECT_NE(r.out.find("write: E0E00004"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("good 0 bad 6 failed 2"), std::string::npos) << r.out;
  EXPECT_EQ(sensor->holding(10), before) << "nothing was written";
}

TEST_F(WineExchange, Identification) {
  auto h = helper();
  ASSERT_EQ(h->ask(openCommand()), code(RK_OK));
  // Firmware 2.05, type 1, sensor number 4321 (0x10E1) little-endian, two spare bytes.
  EXPECT_EQ(h->ask(onPort("ident", "1")), "0 020501E11000000000");
  // A single identification answers with a single request of function 96, with no retries.
  EXPECT_EQ(sensor->requestCount(96), 1u);
}

TEST_F(WineExchange, RegistersAndCoilsReadAndWritten) {
  auto h = helper();
  ASSERT_EQ(h->ask(openCommand()), code(RK_OK));
  // Input registers 28-29: the type, float 1.0, low word first.
  EXPECT_EQ(h->ask(onPort("read", "1 4 28 2")), "0 0 16256");
  EXPECT_EQ(h->ask(onPort("write", "1 18 11 22 33 44")), code(RK_OK));  // function 16
  // Four registers were written from 18, so i = 0 expects 11 at 18 and i = 3 expects 44 at 21.
  for (uint16_t i = 0; i < 4; ++i)
    EXPECT_EQ(sensor->holding(18 + i), 11 * (i + 1)) << "register " << 18 + i;
  EXPECT_EQ(h->ask(onPort("write", "1 40 54321")), code(RK_OK));  // function 6
  EXPECT_EQ(sensor->holding(40), 54321);
  EXPECT_EQ(h->ask(onPort("read", "1 3 18 4")), "0 11 22 33 44");
  EXPECT_EQ(h->ask(onPort("coil", "1 17 1")), code(RK_OK));  // test mode on
  EXPECT_TRUE(sensor->status().testMode);
  EXPECT_EQ(h->ask(onPort("read", "1 1 16 2")), "0 02") << "coil 17 on, coil 16 off";
  // The count covers the read, the two writes, the read back, the coil write and the coil read,
  // which makes six exchanges.
  EXPECT_EQ(h->ask(onPort("stats", "1")), "0 6 0 0") << "six good replies";
  EXPECT_EQ(h->ask(onPort("reset", "1")), code(RK_OK));
  EXPECT_EQ(h->ask(onPort("stats", "1")), "0 0 0 0");
  EXPECT_EQ(h->ask(onPort("close", "")), code(RK_OK));
  // A second close of the same port is refused, which shows the first one really closed it.
  EXPECT_EQ(h->ask(onPort("close", "")), code(RK_ERR_NOT_OPEN));
}

TEST_F(WineExchange, ModbusExceptionWithItsText) {
  auto h = helper();
  ASSERT_EQ(h->ask(openCommand()), code(RK_OK));
  EXPECT_EQ(h->ask(onPort("read", "1 3 100 1")), code(RK_ERR_ILLEGAL_ADDRESS));
  // An exception reply counts as a good reply but as a failed exchange.
  EXPECT_EQ(h->ask(onPort("stats", "1")), "0 1 0 1") << "a good reply, a failed exchange";
  EXPECT_EQ(h->ask("text E0E10002"), "25 недопустимый номер канала");
  qvzsim::Fault f;
  f.kind = qvzsim::FaultKind::Exception;
  f.exceptionCode = 0x59;
  f.count = 1;
  // With a count of 1 only the next request gets this exception code.
  sensor->addFault(f);
  EXPECT_EQ(h->ask(onPort("read", "1 3 18 1")), code(RK_ERR_ACCESS_LEVEL));
}

TEST_F(WineExchange, SilentAddress) {
  auto h = helper();
  // The 100 ms timeout keeps the three unanswered attempts short.
  ASSERT_EQ(h->ask(openCommand(57600, 20, 100, 3)), code(RK_OK));
  EXPECT_EQ(h->ask(onPort("read", "9 3 0 1")), code(RK_ERR_NO_REPLY));
  EXPECT_EQ(h->ask(onPort("stats", "9")), "0 0 3 1") << "three attempts, one failed exchange";
  EXPECT_EQ(line.counters().unheard, 3u) << "the line carried the three attempts";
  EXPECT_EQ(h->ask("text E0E00004"), "21 нет ответа от датчика");
  EXPECT_EQ(h->ask(onPort("check", "100")), "0") << "nothing on the line";
}

TEST_F(WineExchange, SystemCodesAndTexts) {
  auto h = helper();
  // COM16 is mapped to nothing: the system's "file not found".
  EXPECT_EQ(h->ask("open 15 57600 20 200 3"), "2");
  const std::string text = h->ask("text 2");
  EXPECT_GT(text.size(), 3u) << "the system's message for code 2";
  EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos) << "one line: " << text;
  EXPECT_EQ(h->ask("text 5"), "28 запрашиваемый COM-порт занят") << "the library's own text";
  // Ports are numbered from 0 like the fixture's com - 1, so 16 falls outside the sixteen ports.
  EXPECT_EQ(h->ask("open 16 57600 20 200 3"), code(RK_ERR_BAD_PORT));
}

// ---- files ----------------------------------------------------------------

using WineFiles = WineTest;

TEST_F(WineFiles, SentReceivedComparedAndDeleted) {
  const std::string dir = scratchDirectory();
  // 1000 bytes from seed 7 are sent, and the old content of in.bin is a different 3 bytes, so the
  // receive must replace it for the comparison to pass.
  const std::vector<uint8_t> content = randomBytes(1000, 7);
  writeFile(dir + "/out.bin", content);
  writeFile(dir + "/in.bin", {'o', 'l', 'd'});
  const std::string out = windowsPath(dir + "/out.bin"), in = windowsPath(dir + "/in.bin");
  // Both checksum commands answer "rc size crc", so the expected tail is the size and the CRC
  // worked out here.
  const std::string sum =
      std::to_string(content.size()) + " " + std::to_string(fileChecksum(content));

  auto h = helper();
  ASSERT_EQ(h->ask(openCommand()), code(RK_OK));
  ASSERT_EQ(h->ask(onPort("send", "1 file.bin " + out)), code(RK_OK));
  EXPECT_EQ(sensor->file("file.bin"), content);
  EXPECT_EQ(h->ask(onPort("remotecs", "1 file.bin")), "0 " + sum);
  EXPECT_EQ(h->ask("localcs " + out), "0 " + sum);
  // Received over an older file, which it replaces whole.
  ASSERT_EQ(h->ask(onPort("receive", "1 file.bin " + in)), code(RK_OK));
  EXPECT_EQ(readFile(dir + "/in.bin"), content);
  EXPECT_EQ(h->ask(onPort("delete", "1 file.bin")), code(RK_OK));
  EXPECT_FALSE(sensor->file("file.bin").has_value());
  // A deleted remote file gives the open error with zero size and checksum; a missing local file
  // gives the system's code 2 in the same form.
  EXPECT_EQ(h->ask(onPort("remotecs", "1 file.bin")), code(RK_ERR_REMOTE_OPEN) + " 0 0");
  EXPECT_EQ(h->ask("localcs " + windowsPath(dir + "/missing.bin")), "2 0 0");
  std::filesystem::remove_all(dir);
}

TEST_F(WineFiles, EmptyFile) {
  const std::string dir = scratchDirectory();
  writeFile(dir + "/empty.bin", {});
  auto h = helper();
  ASSERT_EQ(h->ask(openCommand()), code(RK_OK));
  ASSERT_EQ(h->ask(onPort("send", "1 file.bin " + windowsPath(dir + "/empty.bin"))), code(RK_OK));
  EXPECT_EQ(sensor->file("file.bin"), std::vector<uint8_t>{});
  EXPECT_EQ(h->ask(onPort("remotecs", "1 file.bin")), "0 0 65535");
  std::filesystem::remove_all(dir);
}

TEST_F(WineFiles, FailedReceiveLeavesTheOldFileAndNoTemporaryFile) {
  const std::string dir = scratchDirectory();
  writeFile(dir + "/in.bin", {'o', 'l', 'd'});
  sensor->setFile("file.bin", randomBytes(3000, 3));
  qvzsim::Fault f;  // the second block is never answered
  f.kind = qvzsim::FaultKind::Silence;
  f.function = 102;
  sensor->addFault(f);
  auto h = helper();
  // Two attempts at 100 ms make the unanswered block fail quickly.
  ASSERT_EQ(h->ask(openCommand(57600, 20, 100, 2)), code(RK_OK));
  // The blocks go into "RK….tmp" beside the local file.
  auto temporaryFiles = [&dir] {
    size_t n = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) {
      const std::string name = e.path().filename().string();
      // rfind with position 0 tests only for the "RK" prefix.
      if (name.rfind("RK", 0) == 0 && e.path().extension() == ".tmp") ++n;
    }
    return n;
  };
  EXPECT_EQ(h->ask(onPort("receive", "1 file.bin " + windowsPath(dir + "/in.bin"))),
            code(RK_ERR_NO_REPLY));
  // The old three bytes must survive a receive that failed partway.
  EXPECT_EQ(readFile(dir + "/in.bin"), (std::vector<uint8_t>{'o', 'l', 'd'}));
  EXPECT_EQ(temporaryFiles(), 0u) << "the temporary file is gone";
  std::filesystem::remove_all(dir);
}

// ---- port sharing between processes ---------------------------------------

using WineSharing = WineTest;

// Distinct values in the registers each process reads, so that a reply meant
// for one process that reached the other shows.
void setRegisters(qvzsim::Sensor &s, uint16_t first, uint16_t value) {
  // setRegisters(s, 20, 101) puts 101, 102, 103 and 104 into registers 20 to 23.
  for (uint16_t i = 0; i < 4; ++i)
    s.setHolding(first + i, static_cast<uint16_t>(value + i));
}

TEST_F(WineSharing, TwoProcessesShareOnePortWithEveryReplyRight) {
  setRegisters(*sensor, 20, 101);
  setRegisters(*sensor, 40, 201);
  auto a = helper();
  auto b = helper();
  ASSERT_EQ(a->ask(openCommand(57600)), code(RK_OK));
  ASSERT_EQ(b->ask(openCommand(19200)), code(RK_OK)) << "joins the line as the first set it";
  // send rather than ask, so that both processes poll at the same time and their requests
  // interleave on the one line.
  a->send(onPort("poll", "1 20 100 101 102 103 104"));
  b->send(onPort("poll", "1 40 100 201 202 203 204"));
  EXPECT_EQ(a->readLine(60s), "100 0 0 0");
  EXPECT_EQ(b->readLine(60s), "100 0 0 0");
  // Two polls of 100 requests each give 200 requests, and the sensor only answers at its own
  // speed.
  EXPECT_EQ(sensor->requestCount(3), 200u) << "every request heard at the sensor's 57600 bit/s";
  EXPECT_EQ(a->ask(onPort("close", "")), code(RK_OK));
  EXPECT_EQ(b->ask(onPort("poll", "1 40 5 201 202 203 204")), "5 0 0 0")
      << "the first opener's close leaves the port to the other";
}

TEST_F(WineSharing, KilledHolderLeavesThePortToTheOthers) {
  setRegisters(*sensor, 40, 201);
  auto a = helper();
  auto b = helper();
  ASSERT_EQ(a->ask(openCommand(57600, 20, 5000)), code(RK_OK));
  ASSERT_EQ(b->ask(openCommand(57600, 20, 200)), code(RK_OK));
  qvzsim::Fault f;  // a's request goes unanswered: a holds the port for 5 s
  f.kind = qvzsim::FaultKind::Silence;
  f.count = 1;
  sensor->addFault(f);
  a->send(onPort("read", "1 3 20 4"));
  // Waiting until the sensor has heard the request makes sure a is in the middle of an exchange,
  // holding the port, when it is killed.
  ASSERT_TRUE(heard(3, 1)) << "a's request is on the line";
  // The kill comes while a waits out its 5 s timeout, so b can only go on if the port is taken
  // back from the dead holder.
  a->kill();
  EXPECT_EQ(b->ask(onPort("poll", "1 40 20 201 202 203 204")), "20 0 0 0");
  // a's entry in the shared table is stale; a newcomer joins through b.
  auto c = helper();
  ASSERT_EQ(c->ask(openCommand()), code(RK_OK));
  EXPECT_EQ(c->ask(onPort("poll", "1 40 5 201 202 203 204")), "5 0 0 0");
  EXPECT_EQ(b->ask(onPort("close", "")), code(RK_OK));
  EXPECT_EQ(c->ask(onPort("poll", "1 40 5 201 202 203 204")), "5 0 0 0");
}

TEST_F(WineSharing, DeadHoldersLateReplyIsNotTakenForAnother) {
  setRegisters(*sensor, 20, 101);
  setRegisters(*sensor, 40, 201);
  auto a = helper();
  auto b = helper();
  ASSERT_EQ(a->ask(openCommand(57600, 20, 400)), code(RK_OK));
  ASSERT_EQ(b->ask(openCommand(57600, 20, 400)), code(RK_OK));
  qvzsim::Fault f;  // a's reply comes late, after a is gone
  f.kind = qvzsim::FaultKind::Late;
  // The 150 ms delay is within the 400 ms timeout of both processes, so the reply arrives after a
  // is gone, while b may already be waiting.
  f.delayMs = 150;
  f.count = 1;
  sensor->addFault(f);
  a->send(onPort("read", "1 3 20 4"));
  ASSERT_TRUE(heard(3, 1));
  a->kill();
  // b's registers hold 201 to 204, so any of a's 101 to 104 taken as b's reply would break the
  // poll.
  EXPECT_EQ(b->ask(onPort("poll", "1 40 10 201 202 203 204")), "10 0 0 0");
}

TEST_F(WineSharing, BothArchitecturesShareOnePort) {
  const std::string other = env("RK_WINE_OTHER_BIN");
  // This test needs the programs of a second architecture, which are absent when only one was
  // built.
  if (other.empty()) GTEST_SKIP() << "only one architecture was built";
  setRegisters(*sensor, 20, 101);
  setRegisters(*sensor, 40, 201);
  auto a = helper();
  auto b = helper(other);
  ASSERT_EQ(a->ask(openCommand()), code(RK_OK));
  ASSERT_EQ(b->ask(openCommand()), code(RK_OK));
  a->send(onPort("poll", "1 20 50 101 102 103 104"));
  b->send(onPort("poll", "1 40 50 201 202 203 204"));
  EXPECT_EQ(a->readLine(60s), "50 0 0 0");
  EXPECT_EQ(b->readLine(60s), "50 0 0 0");
}

// The counts of the 16 entries as rk_wine_table reads them, with n users on
// this test's port and none elsewhere.
std::string counts(uint32_t port, uint32_t n) {
  // counts(2, 2) gives "0 0 2" followed by thirteen more zeros: sixteen numbers separated by
  // single spaces.
  std::string out;
  for (uint32_t p = 0; p < 16; ++p)
    out += (p == 0 ? "" : " ") + std::to_string(p == port ? n : 0);
  return out;
}

// Other programs that share the ports map the table's 1088 bytes and read
// each entry's user count as a 32-bit number of 0 to 8; after exchanges of
// two processes it holds nothing else. Table first: an area of the table
// alone, made before rk.dll came, is joined as it is.
TEST_F(WineSharing, TableAsOtherProgramsMapItHoldsOnlyCounts) {
  setRegisters(*sensor, 20, 101);
  setRegisters(*sensor, 40, 201);
  const std::string suffix = env("RK_IPC_SUFFIX");
  // The round in which rk.dll makes the area runs first. The second round uses new names, so the
  // area it finds is the table's own.
  for (const bool tableFirst : {false, true}) {
    SCOPED_TRACE(tableFirst ? "the table made first" : "the area made by rk.dll");
    // Named objects of each round's own.
    ::setenv("RK_IPC_SUFFIX", (suffix + (tableFirst ? ".first" : "")).c_str(), 1);
    // The reader starts after the suffix is set, so it inherits the names of this round.
    auto table = tableReader();
    if (tableFirst) {
      ASSERT_EQ(table->ask("map"), "1");
    }
    auto a = helper();
    auto b = helper();
    ASSERT_EQ(a->ask(openCommand()), code(RK_OK));
    ASSERT_EQ(b->ask(openCommand()), code(RK_OK));
    a->send(onPort("poll", "1 20 50 101 102 103 104"));
    b->send(onPort("poll", "1 40 50 201 202 203 204"));
    EXPECT_EQ(a->readLine(60s), "50 0 0 0");
    EXPECT_EQ(b->readLine(60s), "50 0 0 0");
    // The map answer differs with which side created the area, so it is checked in each round at
    // the point where the area already exists.
    if (!tableFirst) {
      ASSERT_EQ(table->ask("map"), "0");
    }
    EXPECT_EQ(table->ask("counts"), counts(port, 2));
    EXPECT_EQ(a->ask(onPort("close", "")), code(RK_OK));
    // Closing a drops the count of this port to one, and no other entry changes.
    EXPECT_EQ(table->ask("counts"), counts(port, 1));
    EXPECT_EQ(b->ask(onPort("close", "")), code(RK_OK));
  }
}

// ---- the progress window --------------------------------------------------

class WineWindow : public WineTest {
 protected:
  // The lines sendwin answers, up to "end".
  std::vector<std::string> sendWithWindow(const std::string &action, const std::string &picture) {
    // Each call writes a fresh 8192-byte file, and the tests later compare what the sensor holds
    // against content_.
    dir_ = scratchDirectory();
    content_ = randomBytes(8192, 11);
    writeFile(dir_ + "/out.bin", content_);
    helper_ = helper();
    EXPECT_EQ(helper_->ask(openCommand()), code(RK_OK));
    // The command is sent without waiting, because sendwin answers with several lines that end
    // with "end".
    helper_->send(onPort(
        "sendwin", "1 file.bin " + windowsPath(dir_ + "/out.bin") + " " + action + " " + picture));
    std::vector<std::string> lines;
    // An empty line also ends the loop, besides "end".
    for (std::string l; (l = helper_->readLine(60s)) != "end" && !l.empty();)
      lines.push_back(l);
    std::filesystem::remove_all(dir_);
    return lines;
  }
  // The value is returned as the text after "key ". A key that stands alone gives an empty value,
  // and a missing key gives "(no key)", so a failed check shows what was absent.
  static std::string value(const std::vector<std::string> &lines, const std::string &key) {
    for (const std::string &l : lines) {
      if (l.rfind(key + " ", 0) == 0) return l.substr(key.size() + 1);
      if (l == key) return {};
    }
    return "(no " + key + ")";
  }

  std::string dir_;
  std::vector<uint8_t> content_;
  std::unique_ptr<ChildProcess> helper_;
};

TEST_F(WineWindow, ShowsTheTransferAndStopsAtTheButton) {
  std::string picture = "-";
  if (const std::string dir = env("RK_WINE_ARTIFACTS"); !dir.empty()) {
    std::filesystem::create_directories(dir);
    // The architecture in the name keeps the pictures of the two builds from overwriting each
    // other.
    picture = windowsPath(dir + "/progress_window_" + env("RK_WINE_ARCH") + ".png");
  }
  const auto lines = sendWithWindow("stop", picture);
  EXPECT_EQ(value(lines, "window"), "1");
  EXPECT_EQ(value(lines, "direction"),
            "ПЭВМ (" + windowsPath(dir_ + "/out.bin") + ") ==> Контроллер1 (file.bin)");
  const std::string bytes = value(lines, "bytes");
  std::smatch m;
  ASSERT_TRUE(std::regex_match(bytes, m, std::regex(R"((\d+) байт из 8192 \((\d+)%\))"))) << bytes;
  const unsigned done = std::stoul(m[1]);
  EXPECT_GT(done, 0u);
  // The percent is whole-number division, so 4096 bytes done must show 50 and 100 bytes must show
  // 1.
  EXPECT_EQ(std::stoul(m[2]), done * 100 / 8192);
  EXPECT_GT(std::stoul(value(lines, "counters")), 0u) << "good replies counted";
  if (picture != "-") {
    EXPECT_EQ(value(lines, "picture"), "0");
  }
  EXPECT_EQ(value(lines, "gone"), "1");
  EXPECT_EQ(value(lines, "rc"), code(RK_ERR_CANCELLED));
  // Only part of the file is on the sensor, so its content cannot equal the whole.
  EXPECT_NE(sensor->file("file.bin"), content_) << "the sensor never got the whole file";
}

TEST_F(WineWindow, EscapeStopsTheTransfer) {
  const auto lines = sendWithWindow("esc", "-");
  EXPECT_EQ(value(lines, "window"), "1");
  // control 2 names the control the helper found with the focus.
  EXPECT_EQ(value(lines, "keyboard"), "active dialog focus control 2")
      << "the window takes the keyboard, its button the focus";
  EXPECT_EQ(value(lines, "gone"), "1");
  EXPECT_EQ(value(lines, "rc"), code(RK_ERR_CANCELLED));
  EXPECT_NE(sensor->file("file.bin"), content_);
}

TEST_F(WineWindow, RunsToItsEndAndCloses) {
  const auto lines = sendWithWindow("none", "-");
  EXPECT_EQ(value(lines, "window"), "1");
  EXPECT_EQ(value(lines, "gone"), "1");
  EXPECT_EQ(value(lines, "rc"), code(RK_OK));
  EXPECT_EQ(sensor->file("file.bin"), content_);
}

TEST_F(WineWindow, NoOwnerNoWindow) {
  const auto lines = sendWithWindow("noowner", "-");
  // Without an owner the transfer still runs and completes, but no window appears.
  EXPECT_EQ(value(lines, "window"), "0");
  EXPECT_EQ(value(lines, "rc"), code(RK_OK));
  EXPECT_EQ(sensor->file("file.bin"), content_);
}

}  // namespace
}  // namespace winetest
