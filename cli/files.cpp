// qvzctl send, receive and restart: files to and from the sensor over the
// library's transfer protocol, each checked afterwards with the library's
// file checksums (the device's length and CRC against the local file's).
#include <cstdio>
#include <ostream>

#include "cli/commands.h"
#include "cli/exit_code.h"
#include "cli/json.h"
#include "cli/progress.h"
#include "cli/session.h"
#include "device/register_map.h"
#include "device/table_file.h"
#include "link/rk.h"

namespace cli {

namespace {

// The only remote name besides the table file that send accepts; unlike the table file, its length
// is not checked before sending.
constexpr const char *kFirmwareName = "file.bin";
// A file sent as the table file must be exactly this many bytes, and any other length is refused
// before the session opens.
constexpr uint32_t kTableFileBytes = sizeof(device::TableImage);
// Receive fetches the file up to three times, but only when the transfer succeeds and the
// checksums differ; a link error ends the loop at once.
constexpr int kReceiveAttempts = 3;

// Filled by compare; match needs both the lengths and the 16-bit sums to agree.
struct Checksums {
  uint32_t deviceLength = 0, localLength = 0;
  uint16_t deviceSum = 0, localSum = 0;
  bool match() const { return deviceLength == localLength && deviceSum == localSum; }
};

// Four uppercase hex digits after "0x", e.g. 0x1A2B; that is seven characters and the terminator,
// within the eight-byte buffer.
std::string hex(uint16_t v) {
  char text[8];
  std::snprintf(text, sizeof text, "0x%04X", v);
  return text;
}

// Empty after the error has been printed; every caller then returns kUsage.
std::optional<Target> targetOf(const Args &args, Console &console) {
  std::string error;
  auto target = resolveTarget(args, error);
  if (!target) console.message(error);
  return target;
}

// The device's checksum of `remote` and the local one of `local`; the link's
// result (a local file that cannot be read counts as empty).
uint32_t compare(const Session &s, const std::string &remote, const std::string &local,
                 Checksums &c) {
  // Port and address come from the session's record, so a read must come first, as it does in both
  // callers; the code returned is the device's alone.
  const device::MeasurementRecord rec = s.record();
  const uint32_t r = RK_ReceiveFileCS(static_cast<uint32_t>(rec.port), rec.address, remote.c_str(),
                                      &c.deviceLength, &c.deviceSum);
  RK_CountFileCS(local.c_str(), &c.localLength, &c.localSum);
  return r;
}

// Called only after match() has held, so the text always says "совпадает"; `sent` picks which way
// round the names are worded.
void report(Console &console, bool json, bool sent, const std::string &remote,
            const std::string &local, const Checksums &c) {
  if (json) {
    Json j;
    j.beginObject().member("remote", remote).member("file", local);
    j.member("length", c.deviceLength).member("checksum", uint32_t{c.deviceSum});
    j.member("verified", c.match()).endObject();
    console.out << j.str();
  } else {
    console.out << (sent ? local + " отправлен как " + remote : remote + " получен в " + local)
                << ": " << c.deviceLength << " байт, контрольная сумма " << hex(c.deviceSum)
                << ", совпадает\n";
  }
  console.out << std::flush;
}

// Prints both sides' length and sum so the two can be compared; kFailed, not kUsage, because the
// transfer itself went through.
int mismatch(Console &console, const std::string &remote, const std::string &local,
             const Checksums &c) {
  console.message(remote + " в датчике (" + std::to_string(c.deviceLength) + " байт, " +
                  hex(c.deviceSum) + ") не совпадает с " + local + " (" +
                  std::to_string(c.localLength) + " байт, " + hex(c.localSum) + ")");
  return kFailed;
}

}  // namespace

// Everything that needs only the local file is checked before a session is opened: options, the
// operand, the remote name, whether the file opens and the table length. Then the configuration is
// read, the sensor kind is checked, the file is sent and the checksums are compared.
int runSend(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target", "as"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.size() != 1) {
    console.message("укажите файл: qvzctl send ФАЙЛ [--as table.bin|file.bin]");
    return kUsage;
  }
  const std::string local = args.operands[0];
  const std::string remote = args.value("as").value_or(device::kTableFileName);
  if (remote != device::kTableFileName && remote != kFirmwareName) {
    console.message("--as " + remote +
                    ": датчик принимает table.bin (таблицы) или file.bin (прошивку)");
    return kUsage;
  }
  uint32_t length = 0;
  // Only the length is wanted here, so no sum pointer is passed; any code other than RK_OK means
  // the file cannot be read.
  if (RK_CountFileCS(local.c_str(), &length, nullptr) != RK_OK) {
    console.message("файл " + local + " не открывается");
    return kUsage;
  }
  if (remote == device::kTableFileName && length != kTableFileBytes) {
    console.message(local + ": " + std::to_string(length) +
                    " байт, а файл коэффициентов - 6144; прошивку отправляйте с --as file.bin");
    return kUsage;
  }
  const auto target = targetOf(args, console);
  if (!target) return kUsage;
  Session session(*target, console);
  // The configuration gives the sensor kind for the check below, and the port and address that
  // compare uses.
  if (const int rc = session.read(device::TQVZ2::Read::Configuration); rc != kDone) return rc;
  // Kinds 2 and 3, and an unrecognised kind, are refused before any transfer.
  if (remote == device::kTableFileName && session.record().sensorKind() != 1) {
    console.message("таблицы есть только у датчика зазора и виброперемещения (тип 1)");
    return kUsage;
  }
  device::TQVZ2 &dev = session.device();
  uint32_t sent = RK_OK;
  {
    TransferProgress progress(console, session.record().port);
    sent = dev.sendFile(remote, local);
  }
  if (sent != RK_OK) return session.fail(remote + " не отправлен", sent);
  Checksums c;
  if (const uint32_t r = compare(session, remote, local, c); r != RK_OK)
    return session.fail("контрольная сумма " + remote + " не получена", r);
  if (!c.match()) return mismatch(console, remote, local, c);
  report(console, args.has("json"), true, remote, local, c);
  return kDone;
}

// Unlike send, any remote name is passed to the device unchecked.
int runReceive(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (args.operands.size() != 2) {
    console.message("укажите имя в датчике и файл: qvzctl receive table.bin ФАЙЛ");
    return kUsage;
  }
  const std::string remote = args.operands[0];
  const std::string local = args.operands[1];
  const auto target = targetOf(args, console);
  if (!target) return kUsage;
  Session session(*target, console);
  if (const int rc = session.read(device::TQVZ2::Read::Configuration); rc != kDone) return rc;
  device::TQVZ2 &dev = session.device();
  const device::MeasurementRecord rec = session.record();
  Checksums c;
  uint32_t r = RK_OK;
  // A late reply to an earlier block can pass for the current one; the
  // checksums tell, and the file is fetched again.
  for (int attempt = 0; attempt < kReceiveAttempts; ++attempt) {
    // Held across both the raw transfer and the checksum query, and released before a retry or the
    // exit.
    dev.lock();
    {
      TransferProgress progress(console, rec.port);
      r = RK_ReceiveFile(static_cast<uint32_t>(rec.port), rec.address, nullptr, remote.c_str(),
                         local.c_str());
    }
    // The checksum is asked for only after a successful transfer, so `r` reports the first step
    // that failed.
    if (r == RK_OK) r = compare(session, remote, local, c);
    dev.unlock();
    if (r != RK_OK || c.match()) break;
  }
  if (r != RK_OK) return session.fail(remote + " не получен", r);
  // Reached when all three attempts transferred but none matched.
  if (!c.match()) return mismatch(console, remote, local, c);
  report(console, args.has("json"), false, remote, local, c);
  return kDone;
}

// Only the inputs are read, which is enough to reach the sensor before the restart command;
// nothing here depends on its kind.
int runRestart(const Args &args, Console &console) {
  if (const std::string e = checkOptions(args, {"target"}); !e.empty()) {
    console.message(e);
    return kUsage;
  }
  if (!args.operands.empty()) {
    console.message("restart не принимает аргументов");
    return kUsage;
  }
  const auto target = targetOf(args, console);
  if (!target) return kUsage;
  Session session(*target, console);
  if (const int rc = session.read(device::TQVZ2::Read::Inputs); rc != kDone) return rc;
  const uint32_t r = session.device().restartSensor();
  if (r != RK_OK) return session.fail("перезагрузка не выполнена", r);
  if (args.has("json")) {
    console.out << Json().beginObject().member("restarted", true).endObject().str();
  } else {
    console.out << target->describe() << ": датчик перезагружается\n";
  }
  console.out << std::flush;
  return kDone;
}

}  // namespace cli
