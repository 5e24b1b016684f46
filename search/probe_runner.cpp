/*
 * Runs one probe at a time on a worker thread and brings its answer back to the owner's thread.
 * The worker stores the answer in answer_ and writes a byte into a non-blocking pipe. The Qt
 * notifier on the pipe's read end then calls woken(), which joins the worker and calls answered_.
 * wait() joins without delivering, so any wake-up that arrives later finds busy_ false and drops
 * the answer.
 */
#include "search/probe_runner.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace search {

ProbeRunner::ProbeRunner(Prober &prober, std::function<void(bool answered)> answered)
    : prober_(prober), answered_(std::move(answered)) {
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
    wake_[0] = wake_[1] = -1;
    return;
  }
  notifier_ = std::make_unique<QSocketNotifier>(wake_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { woken(); });
}

ProbeRunner::~ProbeRunner() {
  wait();
  notifier_.reset();
  for (int fd : wake_) {
    if (fd >= 0) ::close(fd);
  }
}

bool ProbeRunner::start(const Probe &probe) {
  if (busy_) return false;
  // If pipe2 failed there is no way to be woken, so the probe runs here and its answer is
  // delivered before start returns.
  if (!notifier_) {
    answered_(prober_.probe(probe.idStr, probe.address));
    return true;
  }
  busy_ = true;
  thread_ = std::thread([this, probe] {
    answer_ = prober_.probe(probe.idStr, probe.address);
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wake_[1], &byte, 1);
  });
  return true;
}

void ProbeRunner::wait() {
  if (thread_.joinable()) thread_.join();
  drain();
  busy_ = false;
}

void ProbeRunner::woken() {
  drain();
  if (!busy_) return;  // a probe waited for, whose answer was dropped
  thread_.join();      // it has ended but for returning
  busy_ = false;
  if (answered_) answered_(answer_);
}

void ProbeRunner::drain() {
  char byte = 0;
  while (wake_[0] >= 0 && ::read(wake_[0], &byte, 1) == 1) {
  }
}

}  // namespace search
