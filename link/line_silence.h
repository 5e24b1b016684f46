// The silence between frames on a port. Modbus RTU separates frames by at
// least 3.5 characters of silence (1.75 ms above 19200 bit/s): a device that
// has not yet seen the line silent after its reply loses the next request.
// A reply of known length ends as soon as it has arrived, and the next
// request, from the same thread or from another thread or process that waited
// for the port, may follow at once; so each request first waits out what
// remains of the silence after the line's last byte. That time lives in the
// shared area after the port table, where every user of the port finds it
// (Library::lastByteNs).
#pragma once

#include <cstdint>

#include "link/connection.h"

namespace rk {

// The time of one character (10 bits: start, 8 data, stop) and the silence
// between frames at baud bit/s.
int64_t characterNs(uint32_t baud);
int64_t frameSilenceNs(uint32_t baud);

// The line of a port for as long as its mutex is held: construct it after
// taking the mutex and let it go before releasing it.
class LineSilence {
 public:
  // Reads when the line last carried a byte.
  explicit LineSilence(OpenPort &op);
  // Stores the time of the line's last byte. If a request is still going
  // out, waits until it is out: the port is not handed on while its own
  // request is on the line, and the stored time is never one to come.
  ~LineSilence();
  LineSilence(const LineSilence &) = delete;
  LineSilence &operator=(const LineSilence &) = delete;

  // Waits until the line has been silent for the silence between frames;
  // returns at once, without sleeping, when it has.
  void waitBeforeRequest() const;
  // A request of size bytes was written, from beforeNs on: its last byte
  // leaves the line no sooner than its own transmit time after beforeNs, nor
  // than the bytes the driver still holds in its output queue need after
  // the write.
  void wrote(int64_t beforeNs, uint32_t size);
  // The line carried a byte until ns (a reply read then, say).
  void carried(int64_t ns);

 private:
  OpenPort &op_;
  int64_t lastByteNs_;
};

}  // namespace rk
