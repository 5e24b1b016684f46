// Fuzz target link_transfer: the file transfer over functions 98-103
// (RK_SendFile, RK_ReceiveFile, RK_ReceiveFileCS, RK_DeleteFile) against a
// device whose replies, their arrival and the port's failures come from the
// input (FuzzLine), and RK_CountFileCS on the local files.
//
// Besides the sanitizers, every call is held to the documented rules by a
// model of the operation built from the requests and replies the port saw:
// - its result: the first failed request's, or the checks of a receive
//   (announcement and block replies too short, a block that carries fewer
//   bytes than it counts or none while bytes are missing, more bytes than
//   announced), or the local file's error;
// - the requests: well framed, names whole with their zero, blocks of a send
//   at the offsets and of the sizes the block size gives, blocks of a receive
//   asked for at the bytes received so far;
// - the files: a receive replaces the local file with exactly the bytes the
//   block replies carried, only when it succeeds, leaves no temporary file
//   behind and takes no directory for a file; a send delivers exactly the
//   local file; the checksums are those of the bytes.
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "link/rk.h"
#include "platform/errors.h"
#include "support/check.h"
#include "support/fuzz_input.h"
#include "support/fuzz_line.h"
#include "support/modbus.h"
#include "support/scratch.h"
#include "support/transaction_model.h"

using namespace fuzzing;

namespace {

constexpr uint32_t kPort = 0;
constexpr int kMaxOperations = 6;
constexpr uint32_t kMaxRequest = 3497;  // without CRC

enum Function : uint8_t {
  kDelete = 98,
  kAnnounce = 99,
  kSendBlock = 100,
  kAskFile = 101,
  kReceiveBlock = 102,
  kChecksum = 103,
};

// The device's side: the file it serves and how it cuts it into blocks.
struct DeviceFile {
  std::vector<uint8_t> bytes;
  uint32_t blockSize = 512;
};
DeviceFile device;

std::vector<uint8_t> patterned(size_t n, uint8_t seed) {
  std::vector<uint8_t> b(n);
  for (size_t i = 0; i < n; ++i)
    b[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return b;
}

// A reply of the request's own shape, now and then bent: numbers the file
// does not have, counts that do not match the bytes, bytes left out or added.
std::vector<uint8_t> shapedReply(std::span<const uint8_t> rq, FuzzInput &in) {
  std::vector<uint8_t> r{rq[0], rq[1]};
  const std::vector<uint8_t> &file = device.bytes;
  switch (rq[1]) {
    case kAskFile:
      putLe32(r, in.oneIn(6) ? in.pick({0u, 1u, 0xFFFFFFFFu, in.u32(),
                                        static_cast<uint32_t>(file.size()) + in.below(8)})
                             : static_cast<uint32_t>(file.size()));
      break;
    case kReceiveBlock: {
      const uint32_t offset = rq.size() >= 6 ? static_cast<uint32_t>(le32(rq, 2)) : 0;
      const size_t from = std::min<size_t>(offset, file.size());
      size_t n = std::min<size_t>(device.blockSize, file.size() - from);
      putLe32(r, in.oneIn(8) ? in.u32() : offset);
      uint32_t count = static_cast<uint32_t>(n);
      if (in.oneIn(6)) count = in.pick({0u, count + 1, count + in.below(64), uint32_t{in.u16()}});
      if (in.oneIn(8)) n = in.below(static_cast<uint32_t>(n) + 1);
      putLe16(r, count);
      r.insert(r.end(), file.begin() + static_cast<long>(from),
               file.begin() + static_cast<long>(from + n));
      break;
    }
    case kChecksum:
      putLe32(r, in.oneIn(6) ? in.u32() : static_cast<uint32_t>(file.size()));
      putLe16(r, in.oneIn(6) ? in.u16() : crc16(file));
      break;
    default:  // 98, 99, 100: address and function only
      break;
  }
  if (in.oneIn(8)) r.resize(in.below(static_cast<uint32_t>(r.size()) + 1));
  if (in.oneIn(8)) r.push_back(in.byte());
  if (!r.empty() && in.oneIn(12)) r[in.below(static_cast<uint32_t>(r.size()))] ^= 0x40;
  seal(r);
  return r;
}

std::vector<uint8_t> respond(std::span<const uint8_t> rq, FuzzInput &in) {
  if (in.empty() || rq.size() < 2) return {};
  std::vector<uint8_t> r;
  switch (in.below(12)) {
    case 0:
      return {};
    case 1:  // an exception, now and then without its code
      r = {rq[0], static_cast<uint8_t>(rq[1] | 0x80)};
      if (!in.oneIn(4))
        r.push_back(in.pick({uint8_t{0x52}, uint8_t{0x55}, uint8_t{0x61}, in.byte()}));
      seal(r);
      return r;
    case 2:  // any frame with a valid CRC
      r = in.byteVector(in.below(40));
      seal(r);
      return r;
    case 3:  // any bytes
      return in.byteVector(in.below(40));
    default:
      return shapedReply(rq, in);
  }
}

// ---- The requests, as the documented layout has them ----

std::string describe(const char *call, const std::string &name, uint32_t rc) {
  return std::string(call) + " \"" + name.substr(0, 40) + (name.size() > 40 ? "...\"" : "\"") +
         ": result " + hex32(rc);
}

// Address, function, CRC, and for the requests with a name: its length with
// the zero, the name whole, the zero, nothing after it.
void checkFrame(std::span<const uint8_t> rq, uint8_t address, uint8_t function, size_t nameAt,
                const std::string &name, const std::string &what) {
  FUZZ_CHECK(crcValid(rq) && rq.size() >= 4 && rq[0] == address && rq[1] == function,
             what + ": request " + hexBytes(rq));
  if (nameAt == 0) return;
  const size_t n = name.size() + 1;
  FUZZ_CHECK(rq.size() == nameAt + 2 + n + 2 && le16(rq, nameAt) == n &&
                 std::memcmp(rq.data() + nameAt + 2, name.c_str(), n) == 0,
             what + ": name field of request " + hexBytes(rq));
}

struct Call {
  uint8_t address;
  RkParamBlock block;
  std::vector<std::span<const Attempt>> transactions;
  size_t next = 0;

  // The next transaction, which must be of function; its outcome.
  TransactionOutcome take(uint8_t function, size_t nameAt, const std::string &name, size_t minReply,
                          const std::string &what) {
    FUZZ_CHECK(next < transactions.size(),
               what + ": request " + std::to_string(function) + " was due but not sent");
    const std::span<const Attempt> t = transactions[next++];
    for (const Attempt &a : t)
      if (!a.request.empty()) checkFrame(a.request, address, function, nameAt, name, what);
    TransactionOutcome out = transactionOutcome(address, function, 0, t.back());
    if (out.rc == RK_OK && out.reply.size() < minReply) out = {RK_ERR_BAD_REPLY, {}};
    return out;
  }
  const std::vector<uint8_t> &lastRequest() const {
    const std::span<const Attempt> t = transactions[next - 1];
    return t.front().request;
  }
  void finished(const std::string &what) const {
    FUZZ_CHECK(next == transactions.size(),
               what + ": " + std::to_string(transactions.size() - next) + " requests too many");
  }
};

Call startCall(uint8_t address, const RkParamBlock &block) {
  FuzzLine::instance().clearAttempts();
  return {address, block, {}, 0};
}

void collect(Call &call) {
  const uint16_t attempts = call.block.Attempts;
  const uint16_t blockAttempts = call.block.FileBlockAttempts;
  call.transactions = transactions(FuzzLine::instance().attempts(), [=](uint8_t f) {
    return f == kSendBlock || f == kReceiveBlock ? blockAttempts : attempts;
  });
}

void checkIdle(const std::string &what) {
  RkTransferInfo info{};
  info.Size = sizeof info;
  RK_GetTransferInfo(kPort, &info);
  FUZZ_CHECK(info.Operation == 0,
             what + ": operation " + std::to_string(info.Operation) + " still shown");
  // The temporary file of a receive lies beside its target, here.
  for (const std::string &name : directoryEntries(scratchDirectory())) {
    FUZZ_CHECK(name == "send.bin" || name == "received.bin" || name == "dir",
               what + ": " + name + " left behind");
  }
}

// The refusals every file call makes before it sends anything.
uint32_t refusal(uint8_t address, const std::string &name, uint32_t requestHead) {
  if (address == 255) return RK_ERR_BAD_DEVICE;
  if (requestHead + name.size() + 1 > kMaxRequest) return RK_ERR_REQUEST_TOO_LONG;
  return RK_OK;
}

// ---- The operations ----

struct Names {
  std::string sendSource = scratchPath("send.bin");
  std::string receiveTarget = scratchPath("received.bin");
  std::string directory = scratchPath("dir");
  std::string missing = scratchPath("missing/file.bin");
};
const Names &names() {
  static const Names n;
  return n;
}

std::string deviceName(FuzzInput &in) {
  if (in.oneIn(16)) return std::string(in.inRange(kMaxRequest - 12, kMaxRequest), 'n');
  std::string name = in.oneIn(3) ? "table.bin" : in.text(24);
  if (in.oneIn(6)) name += ";" + in.text(8);
  return name.substr(0, name.find('\0'));
}

void sendFile(FuzzInput &in, uint8_t address, const RkParamBlock &block) {
  const std::string name = deviceName(in);
  std::string local = names().sendSource;
  std::optional<std::vector<uint8_t>> content;
  switch (in.below(12)) {
    case 0:
      local = names().missing;
      break;
    case 1:
      local = names().directory;
      break;
    default:
      content = patterned(in.oneIn(8) ? in.below(12000) : in.below(1600), in.byte());
      writeFileBytes(local, *content);
      break;
  }
  const std::string what = describe("RK_SendFile", name, 0);
  Call call = startCall(address, block);
  const uint32_t rc = RK_SendFile(kPort, address, nullptr, name.c_str(), local.c_str());
  collect(call);
  const std::string said = describe("RK_SendFile", name, rc);

  uint32_t expected = refusal(address, name, 8);
  if (expected == RK_OK && block.FileBlockSize == 0) expected = platform::kErrInvalidParameter;
  if (expected == RK_OK && !content) {
    expected =
        local == names().missing ? platform::kErrFileNotFound : platform::codeFromErrno(EISDIR);
  }
  const uint32_t total = content ? static_cast<uint32_t>(content->size()) : 0;
  if (expected == RK_OK && std::min(block.FileBlockSize, total) > kMaxRequest - 8) {
    expected = RK_ERR_REQUEST_TOO_LONG;
  }
  if (expected == RK_OK) {
    TransactionOutcome t = call.take(kAnnounce, 6, name, 0, said);
    const std::vector<uint8_t> &announce = call.lastRequest();
    FUZZ_CHECK(announce.empty() || le32(announce, 2) == total, said + ": announced another length");
    expected = t.rc;
    std::vector<uint8_t> sent;
    while (expected == RK_OK) {
      const size_t n = std::min<size_t>(block.FileBlockSize, total - sent.size());
      t = call.take(kSendBlock, 0, name, 0, said);
      const std::vector<uint8_t> &rq = call.lastRequest();
      if (!rq.empty()) {
        FUZZ_CHECK(rq.size() == 10 + n && le32(rq, 2) == sent.size() && le16(rq, 6) == n &&
                       std::equal(rq.begin() + 8, rq.end() - 2,
                                  content->begin() + static_cast<long>(sent.size())),
                   said + ": block at " + std::to_string(sent.size()) + " is " + hexBytes(rq));
      }
      sent.insert(sent.end(), content->begin() + static_cast<long>(sent.size()),
                  content->begin() + static_cast<long>(sent.size() + n));
      expected = t.rc;
      if (sent.size() >= total) break;
    }
  }
  call.finished(said);
  FUZZ_CHECK(rc == expected, said + ", expected " + hex32(expected));
  checkIdle(said);
}

void receiveFile(FuzzInput &in, uint8_t address, const RkParamBlock &block) {
  const std::string name = deviceName(in);
  device.bytes = patterned(in.oneIn(8) ? in.below(12000) : in.below(1600), in.byte());
  device.blockSize = in.oneIn(4) ? in.inRange(1, 3400) : 512;
  const bool intoDirectory = in.oneIn(16);
  const std::string local = intoDirectory ? names().directory : names().receiveTarget;
  if (!intoDirectory) {
    if (in.flag()) {
      writeFileBytes(local, patterned(in.below(100), 0x5A));
    } else {
      removePath(local);
    }
  }
  const std::optional<std::vector<uint8_t>> old = readFileBytes(local);

  Call call = startCall(address, block);
  const uint32_t rc = RK_ReceiveFile(kPort, address, nullptr, name.c_str(), local.c_str());
  collect(call);
  const std::string said = describe("RK_ReceiveFile", name, rc);

  uint32_t expected = refusal(address, name, 4);
  std::vector<uint8_t> content;
  if (expected == RK_OK) {
    const TransactionOutcome asked = call.take(kAskFile, 2, name, 6, said);
    expected = asked.rc;
    if (expected == RK_OK && intoDirectory) {
      // A directory is no file to replace: refused before any block is asked
      // for, with the system's code.
      call.finished(said);
      FUZZ_CHECK(rc != RK_OK && (rc & 0xE0E00000u) != 0xE0E00000u, said + ": into a directory");
      checkIdle(said);
      return;
    }
    if (expected == RK_OK) {
      const uint32_t total = static_cast<uint32_t>(le32(asked.reply, 2));
      do {
        const TransactionOutcome t = call.take(kReceiveBlock, 0, name, 8, said);
        const std::vector<uint8_t> &rq = call.lastRequest();
        FUZZ_CHECK(rq.empty() || (rq.size() == 8 && le32(rq, 2) == content.size()),
                   said + ": block asked for with " + hexBytes(rq) + " after " +
                       std::to_string(content.size()) + " bytes");
        expected = t.rc;
        if (expected != RK_OK) break;
        const size_t count = le16(t.reply, 6);
        if (count > t.reply.size() - 8 || (count == 0 && content.size() < total)) {
          expected = RK_ERR_BAD_REPLY;
          break;
        }
        content.insert(content.end(), t.reply.begin() + 8,
                       t.reply.begin() + 8 + static_cast<long>(count));
      } while (content.size() < total);
      if (expected == RK_OK && content.size() != total) expected = RK_ERR_FILE_LENGTH;
    }
  }
  call.finished(said);
  FUZZ_CHECK(rc == expected, said + ", expected " + hex32(expected));
  const std::optional<std::vector<uint8_t>> now = readFileBytes(local);
  if (rc == RK_OK) {
    FUZZ_CHECK(now && *now == content,
               said + ": the local file holds " + std::to_string(now ? now->size() : 0) +
                   " bytes, not the " + std::to_string(content.size()) + " received");
  } else {
    FUZZ_CHECK(now == old, said + ": a failed receive changed the local file");
  }
  checkIdle(said);
}

void receiveChecksum(FuzzInput &in, uint8_t address, const RkParamBlock &block) {
  const std::string name = deviceName(in);
  device.bytes = patterned(in.below(3000), in.byte());
  const bool places = !in.oneIn(8);
  uint32_t length = 0xDEADBEEF;
  uint16_t checksum = 0xBEEF;
  Call call = startCall(address, block);
  const uint32_t rc = RK_ReceiveFileCS(kPort, address, name.c_str(), places ? &length : nullptr,
                                       places ? &checksum : nullptr);
  collect(call);
  const std::string said = describe("RK_ReceiveFileCS", name, rc);
  uint32_t expected = refusal(address, name, 4);
  uint32_t wantLength = 0;
  uint16_t wantChecksum = 0;
  if (expected == RK_OK) {
    const TransactionOutcome t = call.take(kChecksum, 2, name, 8, said);
    expected = t.rc;
    if (expected == RK_OK) {
      wantLength = static_cast<uint32_t>(le32(t.reply, 2));
      wantChecksum = static_cast<uint16_t>(le16(t.reply, 6));
    }
  }
  call.finished(said);
  FUZZ_CHECK(rc == expected, said + ", expected " + hex32(expected));
  if (places) {
    FUZZ_CHECK(
        length == wantLength && checksum == wantChecksum,
        said + ": length " + std::to_string(length) + " checksum " + std::to_string(checksum));
  }
}

void deleteFile(FuzzInput &in, uint8_t address, const RkParamBlock &block) {
  const std::string name = deviceName(in);
  Call call = startCall(address, block);
  const uint32_t rc = RK_DeleteFile(kPort, address, nullptr, name.c_str());
  collect(call);
  const std::string said = describe("RK_DeleteFile", name, rc);
  uint32_t expected = refusal(address, name, 4);
  if (expected == RK_OK) expected = call.take(kDelete, 2, name, 0, said).rc;
  call.finished(said);
  FUZZ_CHECK(rc == expected, said + ", expected " + hex32(expected));
  checkIdle(said);
}

void countChecksum(FuzzInput &in) {
  const std::string local =
      in.pick({names().sendSource, names().receiveTarget, names().directory, names().missing});
  const std::optional<std::vector<uint8_t>> bytes = readFileBytes(local);
  uint32_t length = 1;
  uint16_t checksum = 1;
  const uint32_t rc = RK_CountFileCS(local.c_str(), &length, &checksum);
  if (bytes) {
    FUZZ_CHECK(rc == RK_OK && length == bytes->size() && checksum == crc16(*bytes),
               "RK_CountFileCS of " + std::to_string(bytes->size()) + " bytes");
  } else {
    FUZZ_CHECK(rc == platform::kErrFileNotFound && length == 0 && checksum == 0,
               "RK_CountFileCS of " + local + ": " + hex32(rc));
  }
}

void setUp() {
  static bool done = false;
  if (done) return;
  done = true;
  ::mkdir(names().directory.c_str(), 0700);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  setUp();
  FuzzInput in(data, size);
  RkParamBlock block{};
  block.Size = sizeof block;
  RK_GetDefaultParamBlock(&block);
  block.PollInterval = in.inRange(1, 3);
  block.ReplyTimeout = in.below(6);
  block.FileReplyTimeout = in.below(6);
  block.Attempts = static_cast<uint16_t>(in.below(4));
  block.FileBlockAttempts = static_cast<uint16_t>(in.below(4));
  block.FileBlockSize =
      in.oneIn(3) ? in.pick({0u, 1u, 7u, 64u, 3489u, 3490u, 4000u, uint32_t{in.u16()}}) : 512u;

  FuzzLine &line = FuzzLine::instance();
  line.begin(in, respond);
  FUZZ_CHECK(RK_Open(kPort, &block) == RK_OK, "RK_Open");
  for (int op = 0; op < kMaxOperations && !in.empty(); ++op) {
    const uint8_t address = in.oneIn(8) ? in.pick({uint8_t{0}, uint8_t{254}, uint8_t{255}}) : 1;
    switch (in.below(5)) {
      case 0:
        sendFile(in, address, block);
        break;
      case 1:
        receiveFile(in, address, block);
        break;
      case 2:
        receiveChecksum(in, address, block);
        break;
      case 3:
        deleteFile(in, address, block);
        break;
      default:
        countChecksum(in);
        break;
    }
  }
  RK_Close(kPort);
  line.end();
  return 0;
}
