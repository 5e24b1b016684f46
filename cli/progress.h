// A progress bar on standard error while a file moves, drawn only when
// standard error is a terminal: a thread follows the transfer through
// RK_GetTransferInfo while the command's thread runs it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "cli/console.h"

namespace cli {

class TransferProgress {
 public:
  // Follows port (0-15) until destroyed; does nothing unless err is a terminal.
  TransferProgress(const Console &console, int port);
  ~TransferProgress();  // stops and clears the line
  TransferProgress(const TransferProgress &) = delete;
  TransferProgress &operator=(const TransferProgress &) = delete;

 private:
  void follow();
  void draw(uint32_t done, uint32_t total);

  const Console &console_;
  int port_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool stop_ = false;
  bool drawn_ = false;
  std::thread thread_;
};

// "[#####     ] 3072 из 6144 байт (50%)" in `width` columns.
std::string progressBar(uint32_t done, uint32_t total, int width);

}  // namespace cli
