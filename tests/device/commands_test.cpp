// Every command against a simulated sensor: what reaches its registers and
// coils, what the record shows afterwards, and what lastError says.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "platform/errors.h"

namespace device::testing {
namespace {

// The lastError texts the device record shows for a closed link and for Modbus exception 2.
constexpr const char *kBadPortText = "недопустимый номер COM-порта";
constexpr const char *kIllegalAddressText = "недопустимый номер канала";

// True when lastError reads `text` in a snapshot taken right after
// `command`. The worker's next poll may replace the text at once, so the
// command is run again a few times before giving up.
bool textRightAfter(TQVZ2 &dev, const std::function<void()> &command, const std::string &text) {
  // Up to 20 tries; the command runs again on each one, so it must give the same result every
  // time.
  for (int i = 0; i < 20; ++i) {
    command();
    if (dev.snapshot().lastError == text) return true;
  }
  return false;
}

// True when the simulated sensor logged any request with this Modbus function and first register,
// whatever came of it.
bool sentRequest(const qvzsim::Sensor &s, int function, int start) {
  for (const auto &r : s.requests()) {
    if (r.function == function && r.start == start) return true;
  }
  return false;
}

// One command and what it must do. commits is the number of writes the sensor counts as commits,
// which the test reads as a difference in status().commits. rereads is whether the next poll sends
// the identification request (function 96) again.
struct CommandCase {
  const char *name;
  std::function<uint32_t(TQVZ2 &)> run;  // the command's result
  std::function<void(qvzsim::Sensor &, TQVZ2 &)> check;
  unsigned commits;  // commit coils the sensor receives
  bool rereads;      // the next poll reads the configuration again
};

const std::vector<CommandCase> &commandCases() {
  // Built once and run in this order on one device, so state carries over: the flags 3 set by the
  // setpoints case replace the 5 set before it.
  static const std::vector<CommandCase> cases = {
      {"writeSensorNumber", [](TQVZ2 &d) { return d.writeSensorNumber(4321); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         // The sensor number lies in holding registers 16-17 as a 32-bit value.
         EXPECT_EQ(s.holdingU32(16), 4321u);
         EXPECT_EQ(d.snapshot().config.sensorNumber, 4321);
       },
       1, false},
      {"setChannelFlags+writeChannelFlags",
       [](TQVZ2 &d) {
         // setChannelFlags only keeps the value in the device; writeChannelFlags is what puts it
         // in register 30.
         d.setChannelFlags(5);
         return d.writeChannelFlags();
       },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         EXPECT_EQ(s.holdingU32(30), 5u);
         EXPECT_EQ(d.snapshot().config.channelFlags, 5u);
       },
       1, false},
      {"writeSetpoints with flags changed but not written",
       [](TQVZ2 &d) {
         d.setChannelFlags(3);
         // Of the 13 values, the first six go to registers 18-28 in pairs, the next three to 32,
         // 34 and 36, the tenth to 58, the eleventh and twelfth to 38 and 40, and the thirteenth
         // to 66. The flags held by setChannelFlags go to register 30 with them, although
         // writeChannelFlags is never called.
         return d.writeSetpoints(
             {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f, 7.0f, 0.5f, 99.5f, 250.0f, 1.0f, 2.0f, 16.0f});
       },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         const float expected[] = {1.5f, 2.5f, 3.5f, 4.5f, 5.5f, 6.5f};
         for (int i = 0; i < 6; ++i)
           EXPECT_EQ(s.holdingFloat(18 + 2 * i), expected[i]) << i;
         EXPECT_EQ(s.holdingU32(30), 3u);
         EXPECT_EQ(s.holdingFloat(32), 7.0f);
         EXPECT_EQ(s.holdingFloat(34), 0.5f);
         EXPECT_EQ(s.holdingFloat(36), 99.5f);
         EXPECT_EQ(s.holdingFloat(38), 1.0f);
         EXPECT_EQ(s.holdingFloat(40), 2.0f);
         EXPECT_EQ(s.holdingFloat(58), 250.0f);
         EXPECT_EQ(s.holdingFloat(66), 16.0f);
         const MeasurementRecord rec = d.snapshot();
         EXPECT_EQ(rec.config.warn1, 1.5f);
         EXPECT_EQ(rec.config.averagingSamples, 16.0f);
         EXPECT_EQ(rec.config.channelFlags, 3u);
       },
       1, true},
      {"writeAdditional",
       [](TQVZ2 &d) {
         // Six floats fill registers 68-78; the last of them is the start frequency index.
         return d.writeAdditional({10.5f, 600.0f, 250.0f, 12.5f, 5000.0f, 7.0f});
       },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         const float expected[] = {10.5f, 600.0f, 250.0f, 12.5f, 5000.0f, 7.0f};
         for (int i = 0; i < 6; ++i)
           EXPECT_EQ(s.holdingFloat(68 + 2 * i), expected[i]) << i;
         EXPECT_EQ(d.snapshot().config.startFrequencyIndex, 7.0f);
       },
       1, true},
      {"writeAxisValue", [](TQVZ2 &d) { return d.writeAxisValue(1.25f, 3); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         // The register is 4 + 2 * index, so index 3 lands on 10, which the record shows as coefX.
         EXPECT_EQ(s.holdingFloat(10), 1.25f);
         EXPECT_EQ(d.snapshot().config.coefX, 1.25f);  // read back by the command itself
       },
       1, false},
      {"calibrateAxis", [](TQVZ2 &d) { return d.calibrateAxis(1); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         // calibrateAxis writes coil index + 1 with function 5, so axis 1 is coil 2. It causes no
         // commit, but the configuration is read again afterwards.
         EXPECT_TRUE(sentRequest(s, 5, 2));
         EXPECT_EQ(d.snapshot().config.coefX, s.holdingFloat(10));
       },
       0, true},
      {"writeDacCalibration",
       [](TQVZ2 &d) {
         return d.writeDacCalibration({1.01f, -0.02f, 3.98f, 20.05f, 0.99f, 0.03f, 4.01f, 19.97f});
       },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         const float expected[] = {1.01f, -0.02f, 3.98f, 20.05f, 0.99f, 0.03f, 4.01f, 19.97f};
         // The eight DAC corrections fill registers 42-57 in pairs; the last one is dac2OutMax.
         for (int i = 0; i < 8; ++i)
           EXPECT_EQ(s.holdingFloat(42 + 2 * i), expected[i]) << i;
         EXPECT_EQ(d.snapshot().config.dac2OutMax, 19.97f);
       },
       1, true},
      {"dacOutputMin", [](TQVZ2 &d) { return d.dacOutputMin(); },
       [](qvzsim::Sensor &s, TQVZ2 &) { EXPECT_EQ(s.status().dac, qvzsim::DacOutput::Minimum); }, 0,
       false},
      {"dacOutputMax", [](TQVZ2 &d) { return d.dacOutputMax(); },
       [](qvzsim::Sensor &s, TQVZ2 &) { EXPECT_EQ(s.status().dac, qvzsim::DacOutput::Maximum); }, 0,
       false},
      {"dacOutputNormal", [](TQVZ2 &d) { return d.dacOutputNormal(); },
       [](qvzsim::Sensor &s, TQVZ2 &) { EXPECT_EQ(s.status().dac, qvzsim::DacOutput::Normal); }, 0,
       false},
      {"setTestSignal on", [](TQVZ2 &d) { return d.setTestSignal(true); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         EXPECT_TRUE(s.status().testSignal);
         // The test signal changes the sensor kind in the record from 2 to 3 and back. Only a
         // later poll brings that in, so the check waits instead of reading once.
         EXPECT_TRUE(waitUntil([&] { return d.snapshot().sensorKind() == 3; }));
       },
       0, false},
      {"setTestSignal off", [](TQVZ2 &d) { return d.setTestSignal(false); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         EXPECT_FALSE(s.status().testSignal);
         EXPECT_TRUE(waitUntil([&] { return d.snapshot().sensorKind() == 2; }));
       },
       0, false},
      {"setTestMode on", [](TQVZ2 &d) { return d.setTestMode(true); },
       [](qvzsim::Sensor &s, TQVZ2 &) { EXPECT_TRUE(s.status().testMode); }, 0, false},
      {"setTestMode off", [](TQVZ2 &d) { return d.setTestMode(false); },
       [](qvzsim::Sensor &s, TQVZ2 &) { EXPECT_FALSE(s.status().testMode); }, 0, false},
      {"writeTestValue", [](TQVZ2 &d) { return d.writeTestValue(4.5f, 2); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         // Test values use 60 + 2 * index, so index 2 lands on register 64, which the record shows
         // as testValue3.
         EXPECT_EQ(s.holdingFloat(64), 4.5f);
         EXPECT_EQ(d.snapshot().config.testValue3, 4.5f);
       },
       1, false},
      {"writeKs2", [](TQVZ2 &d) { return d.writeKs2(1.05f); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         // Ks2 and Kw2 lie in the table area at 4028 and 4030. They are written with no commit,
         // and the record's table tail shows the new values right away.
         EXPECT_EQ(s.holdingFloat(4028), 1.05f);
         EXPECT_EQ(d.snapshot().tables.tableTail.ks2, 1.05f);
       },
       0, false},
      {"writeKw2", [](TQVZ2 &d) { return d.writeKw2(0.95f); },
       [](qvzsim::Sensor &s, TQVZ2 &d) {
         EXPECT_EQ(s.holdingFloat(4030), 0.95f);
         EXPECT_EQ(d.snapshot().tables.tableTail.kw2, 0.95f);
       },
       0, false},
  };
  return cases;
}

TEST_F(DeviceTest, EveryCommandReachesTheSensor) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  for (const CommandCase &c : commandCases()) {
    SCOPED_TRACE(c.name);
    const unsigned commits = s.status().commits;
    // Identification requests sent so far, to tell whether this command caused the configuration
    // to be read again.
    const uint64_t idents = s.requestCount(96);
    EXPECT_EQ(c.run(dev), RK_OK);
    // Success texts are empty, and so is every poll's: no race here.
    EXPECT_EQ(dev.snapshot().lastError, "");
    EXPECT_EQ(s.status().commits - commits, c.commits);
    if (c.rereads) {
      // A command that rereads must cause a new identification request, and the device must be
      // online again before the next case runs.
      EXPECT_TRUE(s.waitForRequests(96, idents + 1, 10s));
      EXPECT_TRUE(waitOnline());
    } else {
      // Otherwise two more polls (function 4) go by with no identification request among them.
      EXPECT_TRUE(s.waitForRequests(4, s.requestCount(4) + 2, 10s));
      EXPECT_EQ(s.requestCount(96), idents);
    }
    c.check(s, dev);
  }
}

TEST_F(DeviceTest, RestartSensorComesBackOnline) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  const uint64_t idents = s.requestCount(96);
  // The sensor counts exactly one restart.
  EXPECT_EQ(dev.restartSensor(), RK_OK);
  EXPECT_EQ(s.status().restarts, 1u);
  // Silent while it restarts: a poll fails, so the next good one reads the
  // identification and the configuration afresh.
  ASSERT_TRUE(s.waitForRequests(96, idents + 1, 30s));
  ASSERT_TRUE(waitOnline());
  EXPECT_EQ(dev.snapshot().sensorKind(), 2);
}

TEST_F(DeviceTest, FailedWriteSkipsTheCommitAndKeepsTheRecord) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  const int32_t number = dev.snapshot().config.sensorNumber;
  const auto held = s.holdingU32(16);
  // Every function 16 write gets Modbus exception 2 (illegal data address), which the device
  // reports as RK_ERR_ILLEGAL_ADDRESS.
  s.addFault(exceptionOn(16, 2));

  // The expectation sits inside the lambda, so every retry checks the return code again, not only
  // the first.
  EXPECT_TRUE(textRightAfter(
      dev, [&] { EXPECT_EQ(dev.writeSensorNumber(number + 1), RK_ERR_ILLEGAL_ADDRESS); },
      kIllegalAddressText));
  EXPECT_TRUE(textRightAfter(
      dev,
      [&] {
        EXPECT_EQ(dev.writeSetpoints({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0, 0, 3}),
                  RK_ERR_ILLEGAL_ADDRESS);
      },
      kIllegalAddressText));
  EXPECT_TRUE(textRightAfter(
      dev, [&] { EXPECT_EQ(dev.writeKs2(1.5f), RK_ERR_ILLEGAL_ADDRESS); }, kIllegalAddressText));
  // With each write refused, no commit goes out, register 16 keeps its value and the record keeps
  // its number.
  EXPECT_EQ(s.status().commits, 0u);
  EXPECT_EQ(s.holdingU32(16), held);
  EXPECT_EQ(dev.snapshot().config.sensorNumber, number);
  // Only the first of the setpoint writes went out, and a table tail that
  // was not written is not read back.
  EXPECT_FALSE(sentRequest(s, 16, 66));
  EXPECT_FALSE(sentRequest(s, 3, 4024));
}

TEST_F(DeviceTest, ACommandKeepsItsFirstFailureAfterTheNextGoodPoll) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  // failedCommands counts commands, not requests, so a command that fails and then reads back is
  // counted once.
  const uint32_t before = dev.snapshot().failedCommands;
  // The commit is refused; the read-back that follows succeeds.
  s.addFault(exceptionOn(5, 2));
  EXPECT_EQ(dev.writeChannelFlags(), RK_ERR_ILLEGAL_ADDRESS) << "the commit's, not the read-back's";
  MeasurementRecord rec = dev.snapshot();
  EXPECT_EQ(rec.failedCommands, before + 1) << "one command, one failure counted";
  EXPECT_EQ(rec.commandError, kIllegalAddressText);
  EXPECT_EQ(rec.lastResult, RK_OK) << "the read-back was the last result";
  // Polls succeed and wipe lastError; the command's failure stays.
  ASSERT_TRUE(waitUntil([&] { return dev.snapshot().stats.GoodReplies > rec.stats.GoodReplies; }));
  rec = dev.snapshot();
  EXPECT_TRUE(rec.lastError.empty()) << rec.lastError;
  EXPECT_EQ(rec.commandError, kIllegalAddressText);

  // A command that succeeds is no failure; one that fails in its first
  // step is counted with that step's text.
  s.clearFaults();
  EXPECT_EQ(dev.writeSensorNumber(4321), RK_OK);
  EXPECT_EQ(dev.snapshot().failedCommands, before + 1);
  // Exception 3 (illegal data value) on the write gives RK_ERR_ILLEGAL_VALUE and a text of its
  // own, which replaces the earlier commandError.
  s.addFault(exceptionOn(16, 3));
  EXPECT_EQ(dev.writeSensorNumber(4322), RK_ERR_ILLEGAL_VALUE);
  rec = dev.snapshot();
  EXPECT_EQ(rec.failedCommands, before + 2);
  EXPECT_NE(rec.commandError, kIllegalAddressText) << "the new failure's own text";
  EXPECT_FALSE(rec.commandError.empty());
}

// The commit fails, so the command does; the number it wrote stays.
TEST_F(DeviceTest, SensorNumberIsKeptWhenOnlyTheCommitFails) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  s.addFault(exceptionOn(5, 2));
  EXPECT_TRUE(textRightAfter(
      dev, [&] { EXPECT_EQ(dev.writeSensorNumber(777), RK_ERR_ILLEGAL_ADDRESS); },
      kIllegalAddressText));
  // Register 16 and the record both show 777, since the write reached the sensor and was read
  // back; only the commit was refused.
  EXPECT_EQ(s.holdingU32(16), 777u);
  EXPECT_EQ(dev.snapshot().config.sensorNumber, 777);
}

// The holding-register writes and reads a sensor heard, a retry of the same
// request (a reply cut short on a loaded machine) counted once.
std::vector<std::pair<uint8_t, uint16_t>> writesAndReads(const qvzsim::Sensor &s) {
  // Polls (function 4) and identification (96) are left out, and a request equal to the one just
  // before it is dropped, so a retried request counts once.
  std::vector<std::pair<uint8_t, uint16_t>> out;
  for (const auto &r : s.requests()) {
    if (r.function == 4 || r.function == 96) continue;
    const std::pair<uint8_t, uint16_t> request{r.function, r.start};
    if (out.empty() || out.back() != request) out.push_back(request);
  }
  return out;
}

TEST_F(DeviceTest, SetpointsGoOutWithTheHeldFlagsAndDacCorrections) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  // Corrections of this sensor's own, unlike any default.
  const float dac[8] = {1.03f, -0.01f, 4.02f, 19.9f, 0.98f, 0.02f, 3.97f, 20.1f};
  // The sensor's DAC corrections are set before the device starts, so the device reads them in its
  // first configuration read.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(s.setHoldingFloat(static_cast<uint16_t>(42 + 2 * i), dac[i]));
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  dev.setChannelFlags(2);
  s.clearRequests();
  ASSERT_EQ(dev.writeSetpoints({0.5f, 0.3f, 90.0f, 140.0f, 4.4f, 4.9f, 5.0f, 0.2f, 5.5f, 300.0f,
                                2.0f, 1.0f, 8.0f}),
            RK_OK);
  // The setpoint write covers registers 18-59 and so also rewrites the DAC corrections at 42-57;
  // they must come back unchanged, carried by the device from what it read.
  for (int i = 0; i < 8; ++i)
    EXPECT_EQ(s.holdingFloat(static_cast<uint16_t>(42 + 2 * i)), dac[i]) << i;
  EXPECT_EQ(s.holdingU32(30), 2u);
  EXPECT_EQ(s.holdingFloat(58), 300.0f);
  EXPECT_EQ(s.holdingFloat(66), 8.0f);
  // Registers 18-59, then 66, then the commit; the next poll reads the
  // configuration again.
  ASSERT_TRUE(s.waitForRequests(3, 1, 10s));
  // The block from 18, then 66, then commit coil 0, then the configuration read starting at
  // register 4.
  const std::vector<std::pair<uint8_t, uint16_t>> expected{{16, 18}, {16, 66}, {5, 0}, {3, 4}};
  EXPECT_EQ(writesAndReads(s), expected);
  ASSERT_TRUE(waitOnline());
  EXPECT_EQ(dev.snapshot().config.dac2OutMax, 20.1f);
}

// Commands that read back what they wrote do so also when the write fails,
// so the record shows the sensor's values, not the ones that were meant.
TEST_F(DeviceTest, FailedWritesAreStillReadBack) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  s.addFault(exceptionOn(16, 2));
  // Each case changes a value in the sensor without the device's knowledge, then runs a write that
  // is refused. The record must then show the changed value, which only the read-back can bring.
  const struct {
    const char *name;
    std::function<void()> behindTheBack;  // a change the record does not know of yet
    std::function<uint32_t()> run;
    uint16_t written, readStart;
    std::function<void(const MeasurementRecord &)> check;
  } cases[] = {
      {"writeAxisValue", [&] { s.setHoldingFloat(10, 2.5f); },
       [&] { return dev.writeAxisValue(1.25f, 3); }, 10, 4,
       [](const MeasurementRecord &rec) { EXPECT_EQ(rec.config.coefX, 2.5f); }},
      {"writeTestValue", [&] { s.setHoldingFloat(64, 7.5f); },
       [&] { return dev.writeTestValue(4.5f, 2); }, 64, 4,
       [](const MeasurementRecord &rec) { EXPECT_EQ(rec.config.testValue3, 7.5f); }},
      {"writeChannelFlags",
       [&] {
         s.setHoldingU32(30, 6);
         dev.setChannelFlags(1);
       },
       [&] { return dev.writeChannelFlags(); }, 30, 30,
       [](const MeasurementRecord &rec) { EXPECT_EQ(rec.config.channelFlags, 6u); }},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    c.behindTheBack();
    s.clearRequests();
    EXPECT_EQ(c.run(), RK_ERR_ILLEGAL_ADDRESS) << "the write's, not the read-back's";
    // Exactly one write, then one read; the sensor logs no commit.
    const std::vector<std::pair<uint8_t, uint16_t>> expected{{16, c.written}, {3, c.readStart}};
    EXPECT_EQ(writesAndReads(s), expected);
    c.check(dev.snapshot());
  }
  EXPECT_EQ(s.status().commits, 0u);
}

// A command returns the code of its first failed step: the sensor's Modbus
// exception for a refused request, also when a later step succeeds, and the
// system's reason for a coefficient file that cannot be written.
TEST_F(DeviceTest, AFailedCommandReturnsTheCodeOfItsFirstFailure) {
  qvzsim::Sensor s = startSensor(qvzsim::kGapVibration);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  // Exception 2 on any function 3 read of registers 4024-4041, which covers the table tail read
  // after writeKs2.
  qvzsim::Fault tailRead = fault(qvzsim::FaultKind::Exception, 3, 4024, 4041);
  tailRead.exceptionCode = 2;
  // iniPath_ names a file, so a path below it cannot exist, and writing there fails with the
  // system's path-not-found code.
  const std::string underAFile = iniPath_ + "/t.cf";  // the INI file is no directory
  // Each case pairs an injected exception (or none) with a command and the code it must return.
  // The code is that of the first step that fails, even when a later step succeeds.
  const struct {
    const char *name;
    std::optional<qvzsim::Fault> fault;
    std::function<uint32_t()> run;
    uint32_t code;
  } cases[] = {
      {"write refused", exceptionOn(16, 3), [&] { return dev.writeSetpoints({}); },
       RK_ERR_ILLEGAL_VALUE},
      {"coil refused", exceptionOn(5, 2), [&] { return dev.dacOutputMin(); },
       RK_ERR_ILLEGAL_ADDRESS},
      {"commit refused after a good write", exceptionOn(5, 3),
       [&] { return dev.writeAdditional({}); }, RK_ERR_ILLEGAL_VALUE},
      {"read-back refused after a good write", tailRead, [&] { return dev.writeKs2(1.0f); },
       RK_ERR_ILLEGAL_ADDRESS},
      {"write refused, read-back good", exceptionOn(16, 2),
       [&] { return dev.writeTestValue(1.0f, 0); }, RK_ERR_ILLEGAL_ADDRESS},
      {"coefficient file under a file", std::nullopt,
       [&] { return dev.writeTableFile(underAFile); }, platform::kErrPathNotFound},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts with no exceptions and an online device, so one case's exception does not
    // reach the next.
    s.clearFaults();
    ASSERT_TRUE(waitOnline());
    if (c.fault) s.addFault(*c.fault);
    const uint32_t failedCommands = dev.snapshot().failedCommands;
    EXPECT_EQ(c.run(), c.code);
    // Each failed command raises failedCommands by exactly one.
    EXPECT_EQ(dev.snapshot().failedCommands, failedCommands + 1);
  }
}

TEST_F(DeviceTest, CoilCommandsReturnTheLinkResult) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  s.addFault(exceptionOn(5, 2));
  EXPECT_TRUE(textRightAfter(
      dev, [&] { EXPECT_EQ(dev.dacOutputMax(), RK_ERR_ILLEGAL_ADDRESS); }, kIllegalAddressText));
  // restartSensor is a coil command too; while coil writes are refused, the sensor neither
  // restarts nor changes its DAC output.
  EXPECT_EQ(dev.restartSensor(), RK_ERR_ILLEGAL_ADDRESS);
  EXPECT_EQ(s.status().dac, qvzsim::DacOutput::Normal);
  EXPECT_EQ(s.status().restarts, 0u);
}

TEST_F(DeviceTest, CommandsOnAClosedLinkSendNothing) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  // With no IdStr in the INI file the device opens no link, so every command ends with
  // RK_ERR_BAD_PORT before anything is sent.
  writeIni("[SETTINGS]\nDeviceId=1\n");  // no IdStr: the link stays closed
  TQVZ2 &dev = makeDevice();
  // Every command the device offers, each returning its result code.
  const std::vector<std::function<uint32_t()>> commands = {
      [&] { return dev.writeSensorNumber(1); },
      [&] { return dev.writeSetpoints({}); },
      [&] { return dev.writeChannelFlags(); },
      [&] { return dev.writeAdditional({}); },
      [&] { return dev.writeAxisValue(1.0f, 0); },
      [&] { return dev.calibrateAxis(0); },
      [&] { return dev.writeDacCalibration({}); },
      [&] { return dev.dacOutputMin(); },
      [&] { return dev.restartSensor(); },
      [&] { return dev.setTestSignal(true); },
      [&] { return dev.setTestMode(true); },
      [&] { return dev.writeTestValue(1.0f, 0); },
      [&] { return dev.writeKs2(1.0f); },
      [&] { return dev.sendFile("file.bin", iniPath_); },
      [&] { return dev.changeExchange(0, 1); },
  };
  for (size_t i = 0; i < commands.size(); ++i) {
    EXPECT_TRUE(textRightAfter(
        dev, [&] { EXPECT_EQ(commands[i](), RK_ERR_BAD_PORT); }, kBadPortText))
        << "command " << i;
  }
  // Neither the simulated sensor nor the line counted a single request or frame.
  EXPECT_EQ(s.requestCount(), 0u);
  EXPECT_EQ(line_->counters().frames, 0u);
}

TEST_F(DeviceTest, IndexOutsideItsRangeSendsNothing) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  s.clearRequests();
  // Counted before the refused calls, which must leave it unchanged.
  const uint32_t failedCommands = dev.snapshot().failedCommands;
  // register 16 would be the sensor number
  EXPECT_EQ(dev.writeAxisValue(1.0f, 6), platform::kErrInvalidParameter);
  EXPECT_EQ(dev.writeAxisValue(1.0f, -1), platform::kErrInvalidParameter);
  EXPECT_EQ(dev.writeTestValue(1.0f, 3), platform::kErrInvalidParameter);
  // coil 4 would switch the test signal
  EXPECT_EQ(dev.calibrateAxis(3), platform::kErrInvalidParameter);
  // changeExchange checks both arguments; -1 and 7 are each refused.
  EXPECT_EQ(dev.changeExchange(-1, 7), platform::kErrInvalidParameter);
  EXPECT_EQ(dev.changeExchange(7, 7), platform::kErrInvalidParameter);
  // Nothing was tried, so nothing failed in the sensor's or the user's eyes.
  EXPECT_EQ(dev.snapshot().failedCommands, failedCommands);
  // Two polls are waited for, so any request the refused commands had sent would be logged by now;
  // all that may appear are function 4 polls.
  EXPECT_TRUE(s.waitForRequests(4, 2, 10s));
  for (const auto &r : s.requests())
    EXPECT_EQ(r.function, 4);
  EXPECT_EQ(s.status().commits, 0u);
}

}  // namespace
}  // namespace device::testing
