/*
 * Draws a transfer progress bar on standard error. The constructor starts a thread only when err
 * is a terminal and port is not negative; that thread polls RK_GetTransferInfo every 100 ms and
 * redraws. The destructor sets stop_ under the mutex, wakes and joins the thread, then erases the
 * line if anything was drawn.
 */
#include "cli/progress.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <string>

#include "link/rk.h"

namespace cli {

namespace {
constexpr auto kRedraw = std::chrono::milliseconds(100);
}

std::string progressBar(uint32_t done, uint32_t total, int width) {
  // A total of 0 counts as 100%. The 100ull keeps done*100 from overflowing 32 bits for large
  // files.
  const int percent = total ? static_cast<int>(100ull * done / total) : 100;
  const std::string tail = " " + std::to_string(done) + " из " + std::to_string(total) + " байт (" +
                           std::to_string(percent) + "%)";
  // Columns of the tail: its Cyrillic letters take two bytes and one column.
  int tailColumns = 0;
  // UTF-8 continuation bytes (10xxxxxx) are not counted, so each character takes one column.
  for (const char c : tail)
    tailColumns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  // For example, width 80 with a 30-column tail gives 80-30-3 = 47 columns of bar, with brackets
  // and margin taking the 3.
  const int bar = std::clamp(width - tailColumns - 3, 10, 50);
  const int filled = bar * percent / 100;
  return "[" + std::string(static_cast<size_t>(filled), '#') +
         std::string(static_cast<size_t>(bar - filled), ' ') + "]" + tail;
}

TransferProgress::TransferProgress(const Console &console, int port)
    : console_(console), port_(port) {
  if (console_.errTerminal && port_ >= 0) thread_ = std::thread(&TransferProgress::follow, this);
}

TransferProgress::~TransferProgress() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> guard(mutex_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  if (drawn_) console_.err << "\r\033[K" << std::flush;
}

void TransferProgress::draw(uint32_t done, uint32_t total) {
  console_.err << "\r" << progressBar(done, total, console_.columns) << "\033[K" << std::flush;
  drawn_ = true;
}

void TransferProgress::follow() {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate returns true once stop_ is set, which ends the loop; while waiting, the mutex is
  // released for the destructor.
  while (!cv_.wait_for(lock, kRedraw, [this] { return stop_; })) {
    RkTransferInfo info{};
    info.Size = sizeof info;
    if (RK_GetTransferInfo(static_cast<uint32_t>(port_), &info) == RK_OK && info.Operation != 0)
      draw(info.BytesDone, info.BytesTotal);
  }
}

}  // namespace cli
