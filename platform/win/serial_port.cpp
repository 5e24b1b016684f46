#include "platform/serial_port.h"

#include <windows.h>

#include "platform/errors.h"

namespace platform {
namespace {

// Queue sizes asked of the driver.
constexpr DWORD kQueueBytes = 7000;
// Time-outs: a write may take the time its bytes need on the slowest line
// (10 bits a byte at 1200 bit/s) and a second more; a read takes bytes that
// the last status query found queued, and waits at most a second for them.
constexpr DWORD kWriteMsPerByte = 9;
constexpr DWORD kSlackMs = 1000;

class WinSerialPort final : public SerialPort {
 public:
  explicit WinSerialPort(HANDLE h) : h_(h) {}
  ~WinSerialPort() override { ::CloseHandle(h_); }
  WinSerialPort(const WinSerialPort &) = delete;
  WinSerialPort &operator=(const WinSerialPort &) = delete;

  uint32_t configure(uint32_t baud) override {
    if (!::SetupComm(h_, kQueueBytes, kQueueBytes)) return lastErrorCode();
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    if (!::GetCommState(h_, &dcb)) return lastErrorCode();
    dcb.BaudRate = baud;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.fBinary = TRUE;
    dcb.fParity = FALSE;
    dcb.fOutxCtsFlow = FALSE;
    dcb.fOutxDsrFlow = FALSE;
    dcb.fDtrControl = DTR_CONTROL_DISABLE;
    dcb.fDsrSensitivity = FALSE;
    dcb.fTXContinueOnXoff = TRUE;
    dcb.fOutX = FALSE;
    dcb.fInX = FALSE;
    dcb.fErrorChar = FALSE;
    dcb.fNull = FALSE;
    dcb.fRtsControl = RTS_CONTROL_DISABLE;
    // After a line error every operation fails until ClearCommError.
    dcb.fAbortOnError = TRUE;
    if (!::SetCommState(h_, &dcb)) return lastErrorCode();
    COMMTIMEOUTS t{};
    t.ReadTotalTimeoutConstant = kSlackMs;
    t.WriteTotalTimeoutMultiplier = kWriteMsPerByte;
    t.WriteTotalTimeoutConstant = kSlackMs;
    if (!::SetCommTimeouts(h_, &t)) return lastErrorCode();
    return 0;
  }

  uint32_t purge() override {
    return ::PurgeComm(h_, PURGE_RXCLEAR | PURGE_TXCLEAR) ? 0 : lastErrorCode();
  }

  uint32_t write(const uint8_t *data, size_t size) override {
    DWORD n = 0;
    if (!::WriteFile(h_, data, static_cast<DWORD>(size), &n, nullptr)) return lastErrorCode();
    return n == size ? 0 : kErrTimeout;
  }

  uint32_t status(LineStatus &out) override {
    out = {};
    DWORD errors = 0;
    COMSTAT st{};
    if (!::ClearCommError(h_, &errors, &st)) return lastErrorCode();
    // The LineError flags are the system's CE_ values; an overflow of the
    // receive queue lost bytes like an overrun did.
    if (errors & CE_RXOVER) out.errors |= kLineOverrun;
    out.errors |= errors & (kLineOverrun | kLineParity | kLineFrame | kLineBreak);
    out.queued = st.cbInQue;
    return 0;
  }

  uint32_t read(uint8_t *data, size_t size) override {
    DWORD n = 0;
    if (!::ReadFile(h_, data, static_cast<DWORD>(size), &n, nullptr)) return lastErrorCode();
    // The status query counted these bytes: they were in the queue.
    return n == size ? 0 : kErrIoDevice;
  }

  int handle() const override {
    // Handles are 32-bit values on 64-bit Windows too, so that they can
    // pass to 32-bit processes.
    return static_cast<int>(reinterpret_cast<intptr_t>(h_));
  }
  bool openedAlone() const override { return opened_; }
  uint32_t lineBaud() const override {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    return ::GetCommState(h_, &dcb) ? dcb.BaudRate : 0;
  }
  // outputQueued: COMSTAT's cbOutQue comes only with ClearCommError, which
  // would fetch the line errors that status() reports; a write's own
  // transmit time stands in for it. setLowLatency: Windows has no such call.
  void setOpenedAlone() { opened_ = true; }

 private:
  HANDLE h_;
  bool opened_ = false;
};

}  // namespace

static_assert(CE_OVERRUN == kLineOverrun && CE_RXPARITY == kLineParity && CE_FRAME == kLineFrame &&
              CE_BREAK == kLineBreak);

bool isSupportedBaud(uint32_t baud) {
  // The driver knows its speeds: SetCommState refuses the others.
  return baud != 0;
}

uint32_t openSerialPort(const std::string &path, std::unique_ptr<SerialPort> &out) {
  if (path.empty()) return kErrFileNotFound;
  HANDLE h = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                           nullptr);
  if (h == INVALID_HANDLE_VALUE) return lastErrorCode();
  auto port = std::make_unique<WinSerialPort>(h);
  port->setOpenedAlone();
  out = std::move(port);
  return 0;
}

uint32_t joinSerialPort(const std::string & /*path*/, uint32_t holderPid, uint32_t holderHandle,
                        std::unique_ptr<SerialPort> &out) {
  HANDLE holder = ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, holderPid);
  if (holder == nullptr) return lastErrorCode();
  HANDLE mine = nullptr;
  const HANDLE theirs =
      reinterpret_cast<HANDLE>(static_cast<intptr_t>(static_cast<int32_t>(holderHandle)));
  const BOOL ok = ::DuplicateHandle(holder, theirs, ::GetCurrentProcess(), &mine, 0, FALSE,
                                    DUPLICATE_SAME_ACCESS);
  const uint32_t rc = ok ? 0 : lastErrorCode();
  ::CloseHandle(holder);
  if (rc != 0) return rc;
  out = std::make_unique<WinSerialPort>(mine);
  return 0;
}

}  // namespace platform
