#include "search/probe_runner.h"

#include <utility>

namespace search {

ProbeRunner::ProbeRunner(Prober &prober, std::function<void(bool answered)> answered)
    : prober_(prober), answered_(std::move(answered)) {}

ProbeRunner::~ProbeRunner() {
  wait();
}

bool ProbeRunner::start(const Probe &probe) {
  if (busy_) return false;
  if (thread_.joinable()) thread_.join();  // the last one has delivered: it is ending
  busy_ = true;
  const unsigned run = ++run_;
  thread_ = std::thread([this, run, probe] {
    const bool answered = prober_.probe(probe.idStr, probe.address);
    // Queued to this object's thread; dropped there if the runner is gone.
    QMetaObject::invokeMethod(
        this, [this, run, answered] { deliver(run, answered); }, Qt::QueuedConnection);
  });
  return true;
}

void ProbeRunner::wait() {
  if (thread_.joinable()) thread_.join();
  busy_ = false;
  ++run_;  // an answer still queued is no longer awaited
}

void ProbeRunner::deliver(unsigned run, bool answered) {
  if (run != run_ || !busy_) return;
  busy_ = false;
  thread_.join();  // it has nothing left to do but end
  if (answered_) answered_(answered);
}

}  // namespace search
