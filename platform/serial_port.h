// Serial ports.
//
// A port is opened read-write without becoming the controlling terminal and
// never blocks: reads take only bytes the queue holds. The line is raw 8N1
// without flow control, DTR and RTS dropped. Line errors (frame, parity,
// overrun, break) counted by the driver put the port into an aborted state:
// purge, write and read fail with kErrOperationAborted until status() has
// fetched the error.
//
// POSIX: ports of our programs share a device: each holds a shared advisory
// lock on it, and a program holding an exclusive lock (or the exclusive mode
// of the terminal) keeps us out with kErrPortBusy, as we keep it out.
// Windows: a COM port is opened exclusively ("\\.\COM<n>"); the other
// processes of ours join it by duplicating the first one's handle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

// Line error flags of a status query.
enum LineError : uint32_t {
  kLineOverrun = 0x02,
  kLineParity = 0x04,
  kLineFrame = 0x08,
  kLineBreak = 0x10,
};

struct LineStatus {
  uint32_t errors = 0;  // LineError flags fetched by this query
  uint32_t queued = 0;  // bytes waiting in the receive queue
};

// What a port's driver did with a request for low latency.
enum class LowLatency {
  Set,         // received bytes are handed on at once
  NotOffered,  // the driver has no such mode: the port is as it was
};

class SerialPort {
 public:
  virtual ~SerialPort() = default;

  // Sets the line: baud bit/s, 8 data bits, no parity, 1 stop bit, no flow
  // control, raw, DTR and RTS dropped. 0, kErrBaudRate or the system error.
  virtual uint32_t configure(uint32_t baud) = 0;
  // Discards both queues.
  virtual uint32_t purge() = 0;
  // Writes all bytes.
  virtual uint32_t write(const uint8_t *data, size_t size) = 0;
  // Fetches (and clears) the line errors and counts the queued bytes.
  virtual uint32_t status(LineStatus &out) = 0;
  // Reads exactly size bytes, which the last status query reported queued.
  virtual uint32_t read(uint8_t *data, size_t size) = 0;
  // The descriptor (on Windows the handle's value, which fits 32 bits),
  // recorded in the shared port table.
  virtual int handle() const = 0;
  // True when no other program of ours had the device open when this port
  // was opened: the line then needs setting whatever the shared port table
  // says (its entry may name users of another device under the same COM
  // number, or users that left without a trace).
  virtual bool openedAlone() const { return false; }
  // The speed the line is set to, whoever set it; 0 when the port cannot tell.
  virtual uint32_t lineBaud() const { return 0; }
  // Bytes written that have not yet gone out on the line, as far as the
  // driver knows (a USB adapter's own buffer is not counted); 0 when the
  // port cannot tell.
  virtual uint32_t outputQueued() { return 0; }
  // Asks the driver to hand received bytes on at once instead of holding
  // them back (a USB adapter otherwise collects them for up to 16 ms). 0 and
  // what the driver did, or the system error of a driver that has the mode
  // but failed to set it. A port without the notion keeps the default.
  virtual uint32_t setLowLatency(LowLatency &result) {
    result = LowLatency::NotOffered;
    return 0;
  }
};

// True for the speeds the line can be set to.
bool isSupportedBaud(uint32_t baud);

// Opens the serial device at path: 0 and the port, kErrFileNotFound when it
// does not exist, kErrPortBusy when another program holds it, kErrPermission
// when the user may not open it, or another system error.
uint32_t openSerialPort(const std::string &path, std::unique_ptr<SerialPort> &out);

// Opens the serial device at path while another process of ours has it open
// as holderHandle (its handle() as the port table records it). Where a
// handle passes between processes (Windows) the holder's handle is
// duplicated: the device stays as the holder set it. Elsewhere the device at
// path is opened again like openSerialPort does.
uint32_t joinSerialPort(const std::string &path, uint32_t holderPid, uint32_t holderHandle,
                        std::unique_ptr<SerialPort> &out);

}  // namespace platform
