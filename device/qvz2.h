// TQVZ2: the one connection to one QVZ sensor.
//
// It keeps the port, speed and address in the program's INI file, opens the
// link through rk, and runs a polling worker that keeps the measurement record
// current about ten times a second. The device lock makes every poll and every
// command atomic with respect to each other; dialogs that need the link for
// themselves (search, About) hold it for as long as they are open.
//
// Threads. The working record is touched only by whoever holds the device lock
// (the worker during a poll, a command, a dialog between lock() and unlock()).
// Whoever releases the lock first publishes the record; readers take a whole
// copy of the last published record with snapshot(), under a short mutex that
// is never held across an exchange. The calibration data belongs to the
// user-interface thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>

#include "calibration_data.h"
#include "device_lock.h"
#include "record.h"
#include "register_map.h"

namespace device {

// The thirteen values of a setpoint change, in the order the setpoints dialog
// hands them over. The DAC modes are list indexes 0-2 as floats.
struct Setpoints {
  float warn1, alarm1, warn2, alarm2, warn3, alarm3;
  float alarmSamples, minValue, maxValue, fullScaleValue;
  float dacMode1, dacMode2;
  float averagingSamples;
};

// Additional settings of a three-component sensor (registers 68-79).
struct AdditionalSettings {
  float adcMinVoltage, adcMaxVoltage, adcOverloadDelay, maxRmsStep, maxSpectrumLine,
      startFrequencyIndex;
};

// Current-output corrections (registers 42-57).
struct DacCalibration {
  float dac1Gain, dac1Offset, dac1OutMin, dac1OutMax;
  float dac2Gain, dac2Offset, dac2OutMin, dac2OutMax;
};

class TQVZ2 {
 public:
  enum WorkerState : int { Stopped = 0, StopRequested = 1, Held = 2, Free = 3 };

  // Reads section SETTINGS of the INI file at iniPath, opens the link with the
  // stored identification string and starts the polling worker.
  explicit TQVZ2(std::string iniPath);

  // A link named by its identification string and Modbus address.
  struct Link {
    std::string idStr;
    uint8_t address = 0;
  };
  // A device for a program that reads the sensor when it chooses (read()), as
  // a command-line tool does: no polling worker. It opens `link` at once. The
  // INI file at iniPath gives S1..S10 and keeps a changed exchange
  // (changeExchange) as the program's does; its IdStr and DeviceId are not
  // read. An empty iniPath means no file at all: S1..S10 take their defaults
  // and nothing is written.
  TQVZ2(std::string iniPath, const Link &link);
  // Stops the worker (also while a dialog holds the lock) and closes the link.
  virtual ~TQVZ2();
  TQVZ2(const TQVZ2 &) = delete;
  TQVZ2 &operator=(const TQVZ2 &) = delete;

  // ---- Reading; any thread, never waits for a poll ----

  // A whole copy of the record as the last poll or command left it.
  MeasurementRecord snapshot() const;
  // The same into `out`, reusing its string buffers.
  void snapshot(MeasurementRecord &out) const;
  WorkerState workerState() const { return state_.load(std::memory_order_acquire); }

  // ---- The device lock ----

  // Waits until no poll or command runs, then holds the worker (Held).
  void lock();
  // Lets the worker run again (Free).
  void unlock();

  // ---- Link; the caller holds the lock ----

  // Closes the link; `online` goes false.
  void close();
  // Closes and opens the link again with the stored identification string.
  void reopen();
  // Stores a new identification string and address (also in the INI file),
  // then closes and opens the link with them.
  void reopen(const std::string &newIdStr, uint8_t newAddress);
  // Stores the text of a link result in lastError; returns the code. Inside
  // a command, the first failure is also kept as the command's error.
  uint32_t setLastError(uint32_t code);

  // What read() reads.
  enum class Read {
    Inputs,         // the input block
    Configuration,  // and the identification and configuration blocks (type 1: the table tail)
    Everything,     // and, for a type-1 sensor, the two tables
  };
  // One read of the sensor under the lock, for a device without a worker:
  // the result of the first request that failed (its text in lastError), 0
  // when all succeeded. A Configuration or Everything read sets `online` to
  // its success; any failed read clears it and the sensor type.
  uint32_t read(Read what);

  // ---- Without the lock ----

  // Clears the link library's counters for the sensor's address.
  void resetStatistics();
  // Forgets the extremes; the next successful poll starts them afresh.
  void resetMinMax();

  // ---- Commands; each takes the lock itself ----
  //
  // Each returns its result code: 0 when every request it made succeeded,
  // else the code of the first one that failed (a code of the link library,
  // Modbus exception n as RK_ERR_EXCEPTION_BASE + n, or a system code), the
  // code whose text lastError took at that step and commandError keeps. The
  // steps after a failure are those each command lists; the re-reads count
  // like any request. An index or row outside its range sends nothing,
  // leaves lastError alone and returns platform::kErrInvalidParameter.

  // Moves the sensor to speed row `speedRow` (0-6) and address `newAddress`,
  // then reopens the link with them. When the write fails nothing else
  // happens; a failed commit is reported, the link is reopened all the same.
  uint32_t changeExchange(int speedRow, uint8_t newAddress);
  // Writes and commits the number; once the write succeeded, the record has
  // the number, whatever the commit gives.
  uint32_t writeSensorNumber(int32_t number);
  uint32_t writeSetpoints(const Setpoints &values);
  // Sets the channel flag word that writeChannelFlags and writeSetpoints
  // send; nothing goes to the sensor.
  void setChannelFlags(uint32_t flags);
  // Writes the held channel flag word, commits, and reads it back (also
  // after a failed write).
  uint32_t writeChannelFlags();
  uint32_t writeAdditional(const AdditionalSettings &values);
  // Writes a three-component calibration value: index 0 refZ, 1 coefZ, 2 refX,
  // 3 coefX, 4 refY, 5 coefY; then reads the configuration again.
  uint32_t writeAxisValue(float value, int index);
  // Tells the sensor to calibrate axis 0 Z, 1 X or 2 Y.
  uint32_t calibrateAxis(int axis);
  uint32_t writeDacCalibration(const DacCalibration &values);
  uint32_t dacOutputMin();
  uint32_t dacOutputMax();
  uint32_t dacOutputNormal();
  uint32_t restartSensor();
  uint32_t setTestSignal(bool on);
  uint32_t setTestMode(bool on);
  // Writes test value `index` (0-2), then reads the configuration again.
  uint32_t writeTestValue(float value, int index);
  // Writes ks2 or kw2 (no commit) and, when that succeeded, reads the table
  // tail back.
  uint32_t writeKs2(float value);
  uint32_t writeKw2(float value);

  // Writes the coefficient file: the table image with the computed tables in
  // place of the stored ones (those copies stay in the record unless the
  // file could not be created). A failure returns the system's code of the
  // file operation that failed; lastError is left alone, and commandError
  // says which file, what went wrong and why.
  uint32_t writeTableFile(const std::string &path);
  // Sends a local file to the sensor under `remoteName` ("table.bin",
  // "file.bin"). `owner` is the window that owns the progress window (a
  // QWidget*), or null for none. The lock is held for the whole transfer.
  // After a table file the next poll reads the tables again.
  uint32_t sendFile(const std::string &remoteName, const std::string &localPath,
                    void *owner = nullptr);

  // ---- Calibration data; user-interface thread only ----
  // Points and computed tables (calibration_data.h). They live here so that
  // they outlive the calibration dialogs; the arithmetic that takes points
  // and keeps the computed tables in step with them is calibration/'s
  // (calibration_table.h).
  CalibrationData &calibration() { return cal_; }
  const CalibrationData &calibration() const { return cal_; }

 private:
  class Hold;

  void loadSettings();
  void loadGapReferences();
  void saveSettings();
  void startWorker();
  void workerLoop();
  void poll();
  uint32_t readInputs();
  uint32_t readConfiguration(bool tables);
  // The bookkeeping after a poll or read that ended with r.
  void finishRead(uint32_t r);
  void publish();
  void setClientState(WorkerState s);
  // Records a failure of the running command (the first one counts): its
  // text and its code.
  void noteCommandFailure(const std::string &text, uint32_t code);

  uint32_t exchange(uint32_t function, uint32_t start, uint32_t count, void *data);
  // Writes 32-bit fields (two registers each) from register `start` on.
  uint32_t writeFields(uint32_t start, std::initializer_list<uint32_t> fields);
  uint32_t writeCoil(uint32_t coil, bool on = true);
  // Write, then the commit coil when the write succeeded; both results pass
  // through setLastError.
  uint32_t writeAndCommit(uint32_t start, std::initializer_list<uint32_t> fields);
  uint32_t coilCommand(uint32_t coil, bool on = true);
  uint32_t writeTailValue(uint32_t reg, float value);
  uint32_t writeConfigValue(uint32_t reg, float value);

  const std::string iniPath_;
  CalibrationData cal_{};

  DeviceLock deviceLock_;
  std::atomic<WorkerState> state_{Stopped};
  MeasurementRecord rec_;  // under the device lock; extremes under snapMutex_
  // Whether a command holds the lock, whether it has failed yet, and the
  // code of its first failure (under the device lock).
  enum class Command { None, Running, Failed } command_ = Command::None;
  uint32_t commandResult_ = 0;

  mutable std::mutex snapMutex_;
  MeasurementRecord published_;

  std::mutex sleepMutex_;  // wakes the worker's pause when a stop is requested
  std::condition_variable sleepCv_;
  std::thread worker_;
};

}  // namespace device
