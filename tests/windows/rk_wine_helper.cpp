// A Windows program that drives rk.dll for the Wine tests. It reads commands
// from its standard input, one a line, and answers each on its standard
// output (numbers in decimal, texts in UTF-8):
//   open PORT BAUD POLL TIMEOUT [ATTEMPTS]  -> result code of RK_Open
//   close PORT                              -> result code of RK_Close
//   ident PORT ADDRESS                      -> result code, the 9 bytes of function 96 in hex
//   read PORT ADDRESS FUNCTION START COUNT  -> result code, the values read (functions 1-4)
//   write PORT ADDRESS START VALUE...       -> result code (function 6 for one value, else 16)
//   coil PORT ADDRESS COIL 0|1              -> result code (function 5)
//   poll PORT ADDRESS START N VALUE...      -> N reads of the registers from START (function
//                                              3): replies right, replies wrong, failures,
//                                              the first failure's code
//   stats PORT ADDRESS                      -> good replies, bad attempts, failed exchanges
//   reset PORT ADDRESS                      -> result code of RK_ResetStatistics
//   check PORT MS                           -> result code of RK_CheckExchange
//   text CODE                               -> length and text of RK_GetErrorText
//   send|receive PORT ADDRESS NAME LOCAL    -> result code (no window)
//   remotecs PORT ADDRESS NAME              -> result code, length, checksum
//   localcs LOCAL                           -> result code, length, checksum
//   delete PORT ADDRESS NAME                -> result code
//   sendwin PORT ADDRESS NAME LOCAL ACTION PICTURE
//                                           -> RK_SendFile with an owner window, see window.h
//   exit                                    -> ends (the library unloads)
#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "rk.h"
#include "tests/windows/window_test.h"

namespace {

std::string hexBytes(const uint8_t *bytes, size_t n) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", bytes[i]);
    out += buf;
  }
  return out;
}

RkParamBlock block(std::istringstream &in) {
  RkParamBlock b{};
  b.Size = sizeof b;
  RK_GetDefaultParamBlock(&b);
  uint32_t attempts = b.Attempts;
  in >> b.BaudRate >> b.PollInterval >> b.ReplyTimeout >> attempts;
  b.Attempts = static_cast<uint16_t>(attempts);
  return b;
}

std::string read(uint32_t port, uint32_t address, uint32_t function, uint32_t start,
                 uint32_t count) {
  std::vector<uint16_t> values(count + 1, 0);
  const uint32_t rc = RK_Exchange(port, address, function, start, count, values.data());
  std::string out = std::to_string(rc);
  if (rc != RK_OK) return out;
  if (function <= 2) {
    return out + ' ' + hexBytes(reinterpret_cast<const uint8_t *>(values.data()), (count + 7) / 8);
  }
  for (uint32_t i = 0; i < count; ++i)
    out += ' ' + std::to_string(values[i]);
  return out;
}

std::string poll(uint32_t port, uint32_t address, uint32_t start, uint32_t n,
                 const std::vector<uint16_t> &expected) {
  uint32_t right = 0, wrong = 0, failed = 0, firstError = 0;
  std::vector<uint16_t> values(expected.size());
  for (uint32_t i = 0; i < n; ++i) {
    std::fill(values.begin(), values.end(), 0);
    const uint32_t rc =
        RK_Exchange(port, address, 3, start, static_cast<uint32_t>(values.size()), values.data());
    if (rc != RK_OK) {
      if (failed++ == 0) firstError = rc;
    } else if (values == expected) {
      ++right;
    } else {
      ++wrong;
    }
  }
  return std::to_string(right) + ' ' + std::to_string(wrong) + ' ' + std::to_string(failed) + ' ' +
         std::to_string(firstError);
}

std::string checksum(uint32_t rc, uint32_t length, uint16_t sum) {
  return std::to_string(rc) + ' ' + std::to_string(length) + ' ' + std::to_string(sum);
}

}  // namespace

int main() {
  // Lines end in "\n" alone, as the tests on the other side read them.
  _setmode(_fileno(stdout), _O_BINARY);
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string cmd;
    in >> cmd;
    uint32_t port = 0, address = 1;
    std::string answer;
    if (cmd == "open") {
      in >> port;
      const RkParamBlock b = block(in);
      answer = std::to_string(RK_Open(port, &b));
    } else if (cmd == "close") {
      in >> port;
      answer = std::to_string(RK_Close(port));
    } else if (cmd == "ident") {
      in >> port >> address;
      uint8_t id[9] = {};
      const uint32_t rc = RK_Exchange(port, address, 96, 0, 0, id);
      answer = std::to_string(rc) + ' ' + hexBytes(id, sizeof id);
    } else if (cmd == "read") {
      uint32_t function = 3, start = 0, count = 1;
      in >> port >> address >> function >> start >> count;
      answer = read(port, address, function, start, count);
    } else if (cmd == "write") {
      uint32_t start = 0, v = 0;
      in >> port >> address >> start;
      std::vector<uint16_t> values;
      while (in >> v)
        values.push_back(static_cast<uint16_t>(v));
      const uint32_t count = static_cast<uint32_t>(values.size());
      answer = std::to_string(
          RK_Exchange(port, address, count == 1 ? 6 : 16, start, count, values.data()));
    } else if (cmd == "coil") {
      uint32_t coil = 0, on = 0;
      in >> port >> address >> coil >> on;
      uint8_t value = on != 0 ? 1 : 0;
      answer = std::to_string(RK_Exchange(port, address, 5, coil, 1, &value));
    } else if (cmd == "poll") {
      uint32_t start = 0, n = 0, v = 0;
      in >> port >> address >> start >> n;
      std::vector<uint16_t> expected;
      while (in >> v)
        expected.push_back(static_cast<uint16_t>(v));
      answer = poll(port, address, start, n, expected);
    } else if (cmd == "stats") {
      in >> port >> address;
      RkStatistics s{sizeof s, 0, 0, 0};
      const uint32_t rc = RK_GetStatistics(port, address, &s);
      answer = std::to_string(rc) + ' ' + std::to_string(s.GoodReplies) + ' ' +
               std::to_string(s.BadAttempts) + ' ' + std::to_string(s.FailedExchanges);
    } else if (cmd == "reset") {
      in >> port >> address;
      answer = std::to_string(RK_ResetStatistics(port, address));
    } else if (cmd == "check") {
      uint32_t ms = 0;
      in >> port >> ms;
      answer = std::to_string(RK_CheckExchange(port, ms));
    } else if (cmd == "text") {
      uint32_t code = 0;
      in >> std::hex >> code;
      char text[2000];
      const uint32_t n = RK_GetErrorText(code, text, sizeof text);
      answer = std::to_string(n) + ' ' + rkwin::utf8(rkwin::widen(text, 1251));
    } else if (cmd == "send" || cmd == "receive") {
      std::string name, local;
      in >> port >> address >> name >> local;
      answer = std::to_string(
          cmd == "send" ? RK_SendFile(port, address, nullptr, name.c_str(), local.c_str())
                        : RK_ReceiveFile(port, address, nullptr, name.c_str(), local.c_str()));
    } else if (cmd == "remotecs") {
      std::string name;
      in >> port >> address >> name;
      uint32_t length = 0;
      uint16_t sum = 0;
      const uint32_t rc = RK_ReceiveFileCS(port, address, name.c_str(), &length, &sum);
      answer = checksum(rc, length, sum);
    } else if (cmd == "localcs") {
      std::string local;
      in >> local;
      uint32_t length = 0;
      uint16_t sum = 0;
      const uint32_t rc = RK_CountFileCS(local.c_str(), &length, &sum);
      answer = checksum(rc, length, sum);
    } else if (cmd == "delete") {
      std::string name;
      in >> port >> address >> name;
      answer = std::to_string(RK_DeleteFile(port, address, nullptr, name.c_str()));
    } else if (cmd == "sendwin") {
      rkwin::WindowedSend s;
      in >> s.port >> s.address >> s.deviceName >> s.localName >> s.action >> s.picture;
      for (const std::string &l : rkwin::sendWithWindow(s))
        std::cout << l << '\n';
      answer = "end";
    } else if (cmd == "exit") {
      return 0;
    } else {
      answer = "unknown command";
    }
    std::cout << answer << std::endl;
  }
  return 0;
}
