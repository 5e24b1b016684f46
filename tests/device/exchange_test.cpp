// Changing the sensor's speed and address, and moving coefficient files.
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "device/speed_table.h"
#include "device/table_file.h"
#include "device_fixture.h"
#include "platform/errors.h"

namespace device::testing {
namespace {

TEST_F(DeviceTest, ChangeExchangeBringsTheLinkBackAtTheNewSpeedAndAddress) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis, 1, 57600);
  writeIni("[SETTINGS]\nIdStr=" + idStr() + "\nDeviceId=1\nS1=0.10\n");
  TQVZ2 &dev = makeDevice();
  ASSERT_TRUE(waitOnline());

  // changeExchange takes a row of the speed table, not a baud rate, so the test looks up the row
  // that holds 19200.
  const int row = speedRowOf(19200);
  EXPECT_EQ(dev.changeExchange(row, 7), RK_OK);
  // The sensor switches speed and address on its own after the command, so the test polls its
  // simulated status until both new values show.
  EXPECT_TRUE(waitUntil([&] { return s.status().baud == 19200u && s.status().address == 7; }));
  // Holding floats 0 and 2 are where the sensor keeps its speed and its address. These checks
  // prove that the new values were written as floats.
  EXPECT_EQ(s.holdingFloat(0), 19200.0f);
  EXPECT_EQ(s.holdingFloat(2), 7.0f);

  // The link has to come back at 19200 before the snapshot is taken; a snapshot taken earlier
  // could still show the old link fields.
  ASSERT_TRUE(waitOnline());
  const MeasurementRecord rec = dev.snapshot();
  // The identification string is rebuilt with the new speed as its third field. The record's
  // index, texts and port all follow the new link.
  EXPECT_EQ(rec.idStr, "rk.dll,3,19200,100,300");
  EXPECT_EQ(rec.address, 7);
  EXPECT_EQ(rec.speedIndex, row);
  EXPECT_EQ(rec.speedText, "19200");
  EXPECT_EQ(rec.addressText, "7");
  EXPECT_EQ(rec.portText, "COM3");
  const std::string ini = readIni();
  // The INI file is changed in place: IdStr and DeviceId take the new values, and the unrelated
  // key S1 is kept.
  EXPECT_NE(ini.find("IdStr=rk.dll,3,19200,100,300"), std::string::npos) << ini;
  EXPECT_NE(ini.find("DeviceId=7"), std::string::npos) << ini;
  EXPECT_NE(ini.find("S1=0.10"), std::string::npos) << ini;
}

TEST_F(DeviceTest, ChangeExchangeThatFailsChangesNothing) {
  qvzsim::Sensor s = startSensor(qvzsim::kThreeAxis);
  writeIni("[SETTINGS]\nIdStr=" + idStr() + "\nDeviceId=1\n");
  TQVZ2 &dev = makeDevice();
  ASSERT_TRUE(waitOnline());
  const std::string before = readIni();
  // The sensor answers function 16 with exception 3, which is the Modbus illegal-value exception.
  // changeExchange reports it as RK_ERR_ILLEGAL_VALUE.
  s.addFault(exceptionOn(16, 3));
  EXPECT_EQ(dev.changeExchange(speedRowOf(9600), 9), RK_ERR_ILLEGAL_VALUE);
  EXPECT_EQ(s.status().baud, 57600u);
  // No commit at the sensor, the same speed, the INI file byte for byte, and the record's identity
  // all show that the failed command left every piece of state as it was.
  EXPECT_EQ(s.status().commits, 0u);
  EXPECT_EQ(readIni(), before);
  const MeasurementRecord rec = dev.snapshot();
  EXPECT_EQ(rec.idStr, idStr());
  EXPECT_EQ(rec.address, 1);
  // The record stores the port one below kCom, so COM3 is held as 2.
  EXPECT_EQ(rec.port, kCom - 1);
}

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(DeviceTest, ComputedTablesGoIntoTheFileThatTheSensorThenServes) {
  qvzsim::Sensor s = startSensor(qvzsim::kGapVibration);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  const MeasurementRecord before = dev.snapshot();

  // A computed S(Us) table; Kw(Us) stays the sensor's.
  CalibrationData &cal = dev.calibration();
  for (int i = 0; i < kTableSize; ++i)
    cal.gapComputed[i] = 0.008f * static_cast<float>(i);
  cal.gapComputedMinUs = 1.5f;
  cal.gapComputedMaxUs = 17.5f;

  const std::string path = (dir_ / "0001_table.cf").string();
  ASSERT_EQ(dev.writeTableFile(path), 0);
  EXPECT_EQ(dev.snapshot().lastError, "");
  const std::vector<uint8_t> file = readFile(path);
  // 6144 bytes is 1536 four-byte floats. The memcpy below relies on TableImage having exactly that
  // size and layout.
  ASSERT_EQ(file.size(), 6144u);
  TableImage written;
  std::memcpy(&written, file.data(), sizeof written);
  EXPECT_EQ(written.gapTable, cal.gapComputed);
  EXPECT_EQ(written.tableTail.gapTableMinUs, 1.5f);
  EXPECT_EQ(written.tableTail.gapTableMaxUs, 17.5f);
  // Only the gap table and its voltage range come from cal; the Kw table and its tail fields come
  // from the last poll.
  EXPECT_EQ(written.kwTable, before.tables.kwTable);
  EXPECT_EQ(written.tableTail.ks2, before.tables.tableTail.ks2);
  EXPECT_EQ(written.tableTail.kwTableMaxUs, before.tables.tableTail.kwTableMaxUs);
  // The computed table stays in the record.
  EXPECT_EQ(dev.snapshot().tables.gapTable, cal.gapComputed);

  ASSERT_EQ(dev.sendFile("table.bin", path), RK_OK);
  EXPECT_EQ(dev.snapshot().lastError, "");
  EXPECT_EQ(s.tableImage(), file);

  // After a restart the poll reads the tables afresh: the record shows the
  // sensor's, a last entry changed behind the program's back included.
  ASSERT_TRUE(s.setHoldingFloat(1024 + 2 * 749, 9.5f));
  // A table starts at holding register 1024 with two registers per float, so register 1024 + 2 ×
  // 749 is the last gap entry. Every configuration read begins with one identification (function
  // 96), so one more of these proves that the tables were read again after the restart.
  const uint64_t idents = s.requestCount(96);
  ASSERT_EQ(dev.restartSensor(), RK_OK);
  ASSERT_TRUE(s.waitForRequests(96, idents + 1, 30s));
  ASSERT_TRUE(waitOnline());
  const MeasurementRecord after = dev.snapshot();
  // end() - 1 leaves out entry 749, because the sensor's 9.5 replaced it.
  EXPECT_TRUE(std::equal(cal.gapComputed.begin(), cal.gapComputed.end() - 1,
                         after.tables.gapTable.begin()));
  EXPECT_EQ(after.tables.gapTable[749], 9.5f);
  EXPECT_EQ(after.tables.tableTail.gapTableMinUs, 1.5f);
}

TEST_F(DeviceTest, TableFileThatCannotBeWrittenLeavesTheRecord) {
  startSensor(qvzsim::kGapVibration);
  TQVZ2 &dev = makeDevice(1);
  ASSERT_TRUE(waitOnline());
  CalibrationData &cal = dev.calibration();
  // Filling the table with 2.0 makes any copy of it into the record visible after the failed
  // write.
  cal.gapComputed.fill(2.0f);
  const MeasurementRecord before = dev.snapshot();
  const std::string path = (dir_ / "missing" / "t.cf").string();
  EXPECT_EQ(dev.writeTableFile(path), platform::kErrFileNotFound);
  const MeasurementRecord after = dev.snapshot();
  EXPECT_EQ(after.tables.gapTable, before.tables.gapTable);
  // The failure is the command's, with the file and the reason; the link's
  // last result stays as it was.
  EXPECT_EQ(after.failedCommands, before.failedCommands + 1);
  // The command error is a fixed prefix, the path, a colon and the system's reason. It is kept
  // apart from lastResult, which belongs to the link.
  EXPECT_EQ(after.commandError, "Не удалось создать файл коэффициентов " + path +
                                    ": не удается найти указанный файл или устройство");
  EXPECT_EQ(after.lastResult, before.lastResult);

  // The next good write is a command without failure.
  EXPECT_EQ(dev.writeTableFile((dir_ / "t.cf").string()), 0);
  // A successful write leaves the failure count where the failed write put it.
  EXPECT_EQ(dev.snapshot().failedCommands, after.failedCommands);
}

}  // namespace
}  // namespace device::testing
