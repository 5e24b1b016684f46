// The simulated line on a real pseudo-terminal: speeds, addresses, pacing,
// commit and restart, faults and the request log.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <atomic>
#include <bit>
#include <filesystem>
#include <thread>

#include "qvzsim.h"
#include "raw_port.h"

namespace {

using namespace simtest;
using qvzsim::Fault;
using qvzsim::FaultKind;

// Register numbers count from the first data byte, so register 28 starts at byte 3 + 56 = 59. Each
// float spans two registers with the lower-numbered register holding the low 16 bits, and each
// register is sent high byte first.
float fieldAt(const Bytes &reply, int reg) {  // register data after address, function, count
  const size_t at = 3 + 2 * size_t(reg);
  return std::bit_cast<float>(
      uint32_t(reply[at + 2] << 24 | reply[at + 3] << 16 | reply[at] << 8 | reply[at + 1]));
}

// Builds a function 16 request without its CRC. Each float takes 2 registers and 4 bytes, so two
// floats give a register count of 4 and a byte count of 8. The register count's high byte is
// always 0.
Bytes writeFloat(uint8_t address, uint16_t reg, std::initializer_list<float> values) {
  Bytes rq{address,
           16,
           uint8_t(reg >> 8),
           uint8_t(reg),
           0,
           uint8_t(2 * values.size()),
           uint8_t(4 * values.size())};
  for (float f : values) {
    const uint32_t v = std::bit_cast<uint32_t>(f);
    // This word order mirrors fieldAt. The low half of the float goes first, then the high half,
    // each high byte first.
    for (uint8_t b : {uint8_t(v >> 8), uint8_t(v), uint8_t(v >> 24), uint8_t(v >> 16)})
      rq.push_back(b);
  }
  return rq;
}

class LineTest : public ::testing::Test {
 protected:
  // The directory name carries both the process id and the test name. This keeps the link and
  // state files of concurrent runs and of separate tests apart.
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("qvzsim_line_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  // The line is stopped before the directory is removed, so its link and state file are no longer
  // in use when they go.
  void TearDown() override {
    line.stop();
    std::filesystem::remove_all(dir_);
  }
  // If no link path is given, it defaults into the per-test directory. The ASSERT ends only this
  // helper on failure, not the calling test.
  void start(qvzsim::LineOptions o = {}) {
    if (o.linkPath.empty()) o.linkPath = (dir_ / "tty").string();
    ASSERT_TRUE(line.start(o)) << line.error();
  }
  // Noise is set to 0 so that readings compare exactly with EXPECT_EQ rather than within a
  // tolerance.
  qvzsim::Sensor add(int type, uint8_t address, uint32_t baud = 57600, std::string state = {}) {
    qvzsim::SensorOptions o;
    o.type = type;
    o.address = address;
    o.baud = baud;
    o.stateFile = std::move(state);
    auto s = line.addSensor(o);
    EXPECT_TRUE(s) << line.error();
    s->setNoise(0);
    return *s;
  }

  std::filesystem::path dir_;
  qvzsim::Line line;
};

TEST_F(LineTest, ServesTheInputBlockThroughTheLink) {
  start();
  auto s = add(1, 1);
  s.setGap(2.0);
  RawPort port(line.linkPath(), 57600);
  ASSERT_TRUE(port.isOpen());
  // Reading 32 input registers gives 3 header bytes, 64 data bytes and 2 CRC bytes, which is 69.
  const Bytes r = port.transact(readRequest(1, 4, 0, 32), 69);
  ASSERT_EQ(r.size(), 69u);
  EXPECT_TRUE(crcOk(r));
  // Register 28 reads as the type passed to add. Here it is 1.0, and in the next test a type 2
  // sensor gives 2.0.
  EXPECT_EQ(fieldAt(r, 28), 1.0f);
  EXPECT_NEAR(fieldAt(r, 0), 2.0, 0.1);
  // The sensor's record of what it sent must match the reply word for word, each word high byte
  // first.
  const auto last = s.lastInputs();
  for (int i = 0; i < 32; ++i)
    EXPECT_EQ(last[i], uint16_t(r[3 + 2 * i] << 8 | r[4 + 2 * i]));
  EXPECT_EQ(s.requestCount(4), 1u);
  EXPECT_EQ(s.requestCount(), 1u);
  const auto log = s.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].function, 4);
  EXPECT_EQ(log[0].start, 0);
  EXPECT_EQ(log[0].count, 32);
  EXPECT_EQ(log[0].baud, 57600u);
  // Identification ends by silence on the master's side: 13 bytes.
  const Bytes id = port.transact({1, 96}, 13);
  ASSERT_EQ(id.size(), 13u);
  EXPECT_TRUE(crcOk(id));
  EXPECT_EQ(id[2], 2);  // firmware 2.05
  EXPECT_EQ(id[3], 5);
}

TEST_F(LineTest, SensorHearsOnlyAtItsSpeedAndAddress) {
  start();
  // slow and fast share address 1 and are told apart only by speed. The reads below tell them
  // apart by the type in register 28.
  auto slow = add(1, 1, 9600);
  auto fast = add(2, 1, 57600);
  auto other = add(2, 2, 57600);
  qvzsim::SensorOptions dup;
  dup.address = 2;
  EXPECT_FALSE(line.addSensor(dup));  // that address answers at that speed already
  RawPort port(line.linkPath(), 57600);
  Bytes r = port.transact(readRequest(1, 4, 28, 2), 9);
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(fieldAt(r, 0), 2.0f);
  port.setBaud(9600);
  r = port.transact(readRequest(1, 4, 28, 2), 9);
  ASSERT_EQ(r.size(), 9u);
  EXPECT_EQ(fieldAt(r, 0), 1.0f);
  port.setBaud(19200);
  // No sensor listens at 19200, so the transact waits its full 300 ms and returns nothing.
  EXPECT_TRUE(port.transact(readRequest(1, 4, 28, 2), 9, 300ms).empty());
  port.setBaud(57600);
  EXPECT_TRUE(port.transact(readRequest(3, 4, 28, 2), 9, 300ms).empty());
  EXPECT_EQ(slow.requestCount(), 1u);
  EXPECT_EQ(fast.requestCount(), 1u);
  EXPECT_EQ(other.requestCount(), 0u);
  // Four frames reached the line. The 19200 frame and the frame for address 3 went unheard, which
  // leaves 2 replies.
  const auto c = line.counters();
  EXPECT_EQ(c.frames, 4u);
  EXPECT_EQ(c.unheard, 2u);
  EXPECT_EQ(c.replies, 2u);
}

TEST_F(LineTest, RepliesTakeTheirLineTime) {
  start();
  add(1, 1, 9600);
  RawPort port(line.linkPath(), 9600);
  const Bytes r = port.transact(readRequest(1, 4, 0, 32), 69);
  ASSERT_EQ(r.size(), 69u);
  // 8 request and 69 reply characters of 10 bits at 9600 bit/s: at least 80 ms.
  EXPECT_GE(port.arrivals.back().first - port.sentAt(), 80ms);
  EXPECT_GT(port.arrivals.size(), 3u);  // paced, not in one lump
}

TEST_F(LineTest, CommitMovesTheSensorAfterItsReply) {
  start();
  auto s = add(1, 1);
  RawPort port(line.linkPath(), 57600);
  // This writes 9600 to holding register 0 (speed) and 5 to register 2 (address). A write reply is
  // 8 bytes: address, function, start, count and CRC.
  ASSERT_EQ(port.transact(writeFloat(1, 0, {9600.0f, 5.0f}), 8).size(), 8u);
  const Bytes commit = port.transact(coilRequest(1, 0, true), 8);
  EXPECT_EQ(commit, withCrc(coilRequest(1, 0, true)));  // answered as before
  // After the commit, the old speed and address no longer answer. Only address 5 at 9600 does.
  EXPECT_TRUE(port.transact(readRequest(5, 4, 0, 2), 9, 300ms).empty());
  port.setBaud(9600);
  EXPECT_EQ(port.transact(readRequest(5, 4, 0, 2), 9).size(), 9u);
  EXPECT_EQ(s.status().address, 5);
  EXPECT_EQ(s.status().baud, 9600u);
}

TEST_F(LineTest, RestartSilencesTheSensorThenRestoresItsConfiguration) {
  qvzsim::LineOptions o;
  o.restartTime = 1500ms;
  start(o);
  auto s = add(1, 1);
  RawPort port(line.linkPath(), 57600);
  // Register 18 is written but not committed. Coil 5 then starts a restart, during which the
  // sensor does not answer.
  ASSERT_EQ(port.transact(writeFloat(1, 18, {0.9f}), 8).size(), 8u);  // not committed
  EXPECT_EQ(port.transact(coilRequest(1, 5, true), 8).size(), 8u);
  EXPECT_TRUE(port.transact(readRequest(1, 3, 18, 2), 9, 300ms).empty());
  EXPECT_TRUE(s.status().restarting);
  Bytes r;
  // The loop polls every 200 ms, for up to 10 s, until the 1500 ms restart is over.
  const auto until = Clock::now() + 10s;
  while (r.empty() && Clock::now() < until)
    r = port.transact(readRequest(1, 3, 18, 2), 9, 200ms);
  ASSERT_EQ(r.size(), 9u);
  // The restart has dropped the uncommitted 0.9, so register 18 reads back the value that was
  // kept.
  EXPECT_EQ(fieldAt(r, 0), 0.5f);
  EXPECT_EQ(s.status().restarts, 1u);
  EXPECT_FALSE(s.status().restarting);
}

TEST_F(LineTest, CoilsFromOutsideActAsAMastersWould) {
  start();
  auto s = add(1, 1);
  ASSERT_TRUE(s.setHoldingFloat(0, 9600.0f));
  ASSERT_TRUE(s.setHoldingFloat(2, 6.0f));
  EXPECT_TRUE(s.writeCoil(0, true));  // commit: the sensor moves
  EXPECT_EQ(s.status().baud, 9600u);
  EXPECT_EQ(s.status().address, 6);
  // Writing coil 9 here sets the DAC output to its minimum.
  EXPECT_TRUE(s.writeCoil(9, true));
  EXPECT_EQ(s.status().dac, qvzsim::DacOutput::Minimum);
  EXPECT_FALSE(s.writeCoil(1, true));  // a gap sensor has no axis to calibrate
  EXPECT_FALSE(s.writeCoil(4, true));
  EXPECT_TRUE(s.writeCoil(5, true));
  EXPECT_TRUE(s.status().restarting);
  EXPECT_EQ(s.status().restarts, 1u);
  // Coils written through the API are not entered in the request log.
  EXPECT_EQ(s.requestCount(), 0u);  // nothing came over the line
}

TEST_F(LineTest, BroadcastWritesReachEverySensorWithoutReply) {
  start();
  auto a = add(1, 1);
  auto b = add(1, 2);
  RawPort port(line.linkPath(), 57600);
  // Address 0 reaches both sensors. Neither replies, so the transact times out empty after 300 ms.
  EXPECT_TRUE(port.transact(writeFloat(0, 18, {0.8f}), 8, 300ms).empty());
  EXPECT_EQ(a.holdingFloat(18), 0.8f);
  EXPECT_EQ(b.holdingFloat(18), 0.8f);
}

struct FaultCase {
  const char *name;
  Fault fault;
  // A read of 2 registers is 9 bytes. An exception reply is 5 bytes.
  size_t expected;                 // bytes to wait for
  std::chrono::milliseconds wait;  // at most; it ends sooner once they are in
  // The check callback is given the port so it can inspect arrival times as well as the reply.
  void (*check)(const Bytes &reply, const RawPort &port);
};

class FaultTest : public LineTest, public ::testing::WithParamInterface<FaultCase> {};

// A count of 1 consumes the fault on the first request. The log marks that entry with the fault
// kind and leaves the second unmarked.
TEST_P(FaultTest, HitsTheNextRequestOnly) {
  const FaultCase &c = GetParam();
  start();
  auto s = add(1, 1);
  RawPort port(line.linkPath(), 57600);
  s.addFault(c.fault);
  const Bytes faulted = port.transact(readRequest(1, 3, 18, 2), c.expected, c.wait);
  c.check(faulted, port);
  const Bytes next = port.transact(readRequest(1, 3, 18, 2), 9);
  EXPECT_EQ(next.size(), 9u);
  EXPECT_TRUE(crcOk(next));
  ASSERT_EQ(s.requests().size(), 2u);
  EXPECT_EQ(s.requests()[0].fault, c.fault.kind);
  EXPECT_FALSE(s.requests()[1].fault);
}

// A fault for the next request, with one of its parameters set.
Fault once(FaultKind kind, int Fault::*parameter = nullptr, int value = 0) {
  Fault f;
  f.kind = kind;
  f.count = 1;
  // The pointer to member picks which Fault field receives value, so each case sets only the
  // parameter that its kind uses.
  if (parameter) f.*parameter = value;
  return f;
}

// Silence and truncate deliver fewer than 9 bytes, so those transacts always wait their full time.
// They get 400 ms rather than 3 s for that reason.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FaultTest,
    ::testing::Values(FaultCase{"silence", once(FaultKind::Silence), 9, 400ms,
                                [](const Bytes &r, const RawPort &) { EXPECT_TRUE(r.empty()); }},
                      FaultCase{"crc", once(FaultKind::CorruptCrc), 9, 3s,
                                [](const Bytes &r, const RawPort &) {
                                  ASSERT_EQ(r.size(), 9u);
                                  EXPECT_FALSE(crcOk(r));
                                  EXPECT_EQ(r[0], 1);
                                }},
                      FaultCase{"truncate", once(FaultKind::Truncate, &Fault::keepBytes, 4), 9,
                                400ms,
                                [](const Bytes &r, const RawPort &) { EXPECT_EQ(r.size(), 4u); }},
                      FaultCase{"pieces", once(FaultKind::Pieces, &Fault::gapMs, 300), 9, 3s,
                                [](const Bytes &r, const RawPort &p) {
                                  ASSERT_EQ(r.size(), 9u);
                                  EXPECT_TRUE(crcOk(r));
                                  // The second piece cannot start before the gap has passed, and a
                                  // reader that keeps up sees the pieces apart.
                                  EXPECT_GE(p.arrivals.back().first - p.sentAt(), 300ms);
                                  EXPECT_GE(p.arrivals.size(), 2u);
                                }},
                      FaultCase{"address", once(FaultKind::WrongAddress, &Fault::otherAddress, 9),
                                9, 3s,
                                [](const Bytes &r, const RawPort &) {
                                  ASSERT_EQ(r.size(), 9u);
                                  EXPECT_TRUE(crcOk(r));
                                  EXPECT_EQ(r[0], 9);
                                }},
                      FaultCase{"exception", once(FaultKind::Exception), 5, 3s,
                                [](const Bytes &r, const RawPort &) {
                                  // The exception reply holds the address, the function with 0x80
                                  // set (3 becomes 0x83), and code 4.
                                  EXPECT_EQ(r, withCrc({1, 0x83, 4}));
                                }},
                      FaultCase{"late", once(FaultKind::Late, &Fault::delayMs, 400), 9, 3s,
                                [](const Bytes &r, const RawPort &p) {
                                  ASSERT_EQ(r.size(), 9u);
                                  EXPECT_GE(p.arrivals.back().first - p.sentAt(), 400ms);
                                }}),
    [](const auto &test) { return std::string(test.param.name); });

TEST_F(LineTest, FaultsSelectByFunctionRangeCountAndProbability) {
  start();
  auto s = add(1, 1);
  RawPort port(line.linkPath(), 57600);
  Fault chunk;  // table chunk 5 of the S table is never answered
  chunk.kind = FaultKind::Silence;
  // The range limits the fault to function 3 over registers 1624 to 1743, which is exactly 1024 +
  // 120 * 5 plus 120 registers. Chunk 4 starts at 1504 and ends at 1623, so it stays outside the
  // range.
  chunk.function = 3;
  chunk.firstRegister = 1624;
  chunk.lastRegister = 1743;
  s.addFault(chunk);
  Fault never;
  never.kind = FaultKind::CorruptCrc;
  // A probability of 0 keeps this fault from firing, so every function 4 reply still has a valid
  // CRC.
  never.probability = 0.0;
  s.addFault(never);
  for (int i = 0; i < 3; ++i) {
    // 120 registers give 3 + 240 + 2 = 245 reply bytes.
    EXPECT_EQ(port.transact(readRequest(1, 3, 1024 + 120 * 4, 120), 245).size(), 245u);
    EXPECT_TRUE(port.transact(readRequest(1, 3, 1024 + 120 * 5, 120), 245, 300ms).empty());
    EXPECT_TRUE(crcOk(port.transact(readRequest(1, 4, 0, 32), 69)));
  }
  s.clearFaults();
  Fault twice = once(FaultKind::Exception);
  twice.count = 2;
  s.addFault(twice);
  // With a count of 2, the first two requests get the 5-byte exception and the third is served in
  // full.
  for (size_t expected : {5u, 5u, 245u})
    EXPECT_EQ(port.transact(readRequest(1, 3, 1024 + 120 * 5, 120), expected).size(), expected);
  // Function 3 counts 6 from the loop plus 3 here, which is 9. Silenced and faulted requests are
  // still counted.
  EXPECT_EQ(s.requestCount(3), 9u);
  EXPECT_EQ(s.requestCount(4), 3u);
}

TEST_F(LineTest, RequestDuringAReplyCollidesAndIsLost) {
  start();
  auto s = add(1, 1);
  Fault late = once(FaultKind::Late);
  late.delayMs = 1000;  // room for a slow machine to send the second request in time
  s.addFault(late);
  RawPort port(line.linkPath(), 57600);
  port.send(readRequest(1, 3, 0, 2));
  EXPECT_TRUE(port.read(9, 100ms).empty());
  // The master gives up and asks again while the sensor is about to answer.
  const Bytes r = port.transact(readRequest(1, 3, 18, 2), 18, 2s);
  ASSERT_EQ(r.size(), 9u);  // one reply only: to the first request
  // Register 0 holds the speed, which shows this reply answers the first request (register 0) and
  // not the second (register 18).
  EXPECT_EQ(fieldAt(r, 0), 57600.0f);
  EXPECT_EQ(s.requestCount(), 1u);
  EXPECT_EQ(line.counters().collisions, 1u);
}

// A request that follows a reply at once: a strict sensor has not yet seen
// the line silent for 3.5 characters (29 ms at 1200 bit/s) and loses it, as a
// real one does; a lenient one serves it.
TEST_F(LineTest, RequestTooSoonAfterAReplyIsLostWhenStrict) {
  const struct {
    bool strict;
    std::chrono::milliseconds pause;
    bool served;
  } cases[] = {{true, 0ms, false}, {true, 40ms, true}, {false, 0ms, true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::string(c.strict ? "strict" : "lenient") + ", pause " +
                 std::to_string(c.pause.count()) + " ms");
    // Each case builds its own line, so the strict setting and the sensor of one case cannot carry
    // into the next.
    qvzsim::Line strictLine;
    qvzsim::LineOptions options;
    options.strictSilence = c.strict;
    ASSERT_TRUE(strictLine.start(options)) << strictLine.error();
    qvzsim::SensorOptions o;
    o.baud = 1200;
    auto s = strictLine.addSensor(o);
    ASSERT_TRUE(s) << strictLine.error();
    RawPort port(strictLine.slavePath(), 1200);
    ASSERT_EQ(port.transact(readRequest(1, 3, 0, 2), 9).size(), 9u);
    std::this_thread::sleep_for(c.pause);
    EXPECT_EQ(port.transact(readRequest(1, 3, 2, 2), 9, 400ms).size(), c.served ? 9u : 0u);
    EXPECT_EQ(s->requestCount(), c.served ? 2u : 1u);
    EXPECT_EQ(strictLine.counters().collisions, c.served ? 0u : 1u);
  }
}

TEST_F(LineTest, StateFileCarriesTheSensorToTheNextRun) {
  const std::string state = (dir_ / "s.state").string();
  start();
  add(1, 1, 57600, state);
  {
    RawPort port(line.linkPath(), 57600);
    // Register 2 holds the address. Writing 3 there and committing moves the sensor to address 3,
    // which the state file keeps.
    ASSERT_EQ(port.transact(writeFloat(1, 2, {3.0f}), 8).size(), 8u);
    ASSERT_EQ(port.transact(coilRequest(1, 0, true), 8).size(), 8u);
  }
  line.stop();
  qvzsim::Line next;  // the simulator run again
  ASSERT_TRUE(next.start());
  qvzsim::SensorOptions o;
  o.stateFile = state;
  // Only the state file is given, yet the new sensor comes up at address 3 and answers there.
  auto s = next.addSensor(o);
  ASSERT_TRUE(s) << next.error();
  EXPECT_EQ(s->status().address, 3);
  RawPort port(next.slavePath(), 57600);
  EXPECT_EQ(port.transact(readRequest(3, 4, 0, 2), 9).size(), 9u);
}

TEST_F(LineTest, LinkGoesWithTheLine) {
  start();
  const std::string link = line.linkPath();
  struct stat st {};
  ASSERT_EQ(lstat(link.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  line.stop();
  // Stopping the line removes the link it made.
  EXPECT_NE(lstat(link.c_str(), &st), 0);
  // A regular file in the way is not replaced.
  std::FILE *f = std::fopen(link.c_str(), "w");
  std::fclose(f);
  qvzsim::LineOptions o;
  o.linkPath = link;
  // A regular file now occupies the link path, so start refuses. Its error names the path.
  // TearDown removes the file with the directory.
  EXPECT_FALSE(line.start(o));
  EXPECT_NE(line.error().find(link), std::string::npos);
}

TEST_F(LineTest, IdleLineCostsNoCpu) {
  start();
  add(1, 1);
  // This reads the process CPU time, which covers all threads, including the line's own.
  auto cpu = [] {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return std::chrono::seconds(t.tv_sec) + std::chrono::nanoseconds(t.tv_nsec);
  };
  const auto before = cpu();
  std::this_thread::sleep_for(500ms);
  EXPECT_LT(cpu() - before, 100ms);  // a polling loop would burn the whole half second
  // No request arrives within 50 ms, so the wait returns false.
  EXPECT_FALSE(line.sensors()[0].waitForRequests(-1, 1, 50ms));
}

TEST_F(LineTest, ControlFromOtherThreadsWhileServing) {
  start();
  auto s = add(2, 1);
  std::atomic<bool> done{false};
  // The meddler thread keeps changing and reading the sensor while the main thread sends requests.
  // Every one of the 50 replies must still carry a valid CRC.
  std::thread meddler([&] {
    double v = 1.0;
    while (!done) {
      s.setVelocity(qvzsim::Axis::Z, v += 0.1);
      (void)s.status();
      (void)s.requests();
      (void)s.holdingFloat(4);
      s.setHoldingFloat(60, float(v));
    }
  });
  RawPort port(line.linkPath(), 57600);
  int good = 0;
  for (int i = 0; i < 50; ++i)
    good += crcOk(port.transact(readRequest(1, 4, 0, 32), 69));
  done = true;
  meddler.join();
  EXPECT_EQ(good, 50);
  // The sensor's log must hold 50 function 4 requests despite the concurrent calls.
  EXPECT_TRUE(s.waitForRequests(4, 50, 1s));
}

}  // namespace
