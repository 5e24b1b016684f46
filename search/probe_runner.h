// Runs the search's probes off the user-interface thread, one at a time, so
// that the search dialog repaints and takes clicks while a silent
// combination costs its whole retry cycle (1.2 s at 9600 bit/s, 4.5 s at
// 1200). The answer comes back on the thread that made the runner, from its
// event loop, as a call of `answered`.
//
//   ProbeRunner runner(prober, [this](bool found) { scan.probed(found, choice()); });
//   if (!runner.busy()) runner.start(probe);
//
// The prober is used by the runner's thread while a probe is out and by no
// one else meanwhile. The thread hands its answer over by ending: it wakes
// the owner through a pipe, and the owner joins it before it reads the answer.
#pragma once

#include <QSocketNotifier>
#include <functional>
#include <memory>
#include <thread>

#include "search/prober.h"
#include "search/scan.h"

namespace search {

class ProbeRunner {
 public:
  ProbeRunner(Prober &prober, std::function<void(bool answered)> answered);
  ~ProbeRunner();  // waits for a probe out; its answer is dropped
  ProbeRunner(const ProbeRunner &) = delete;
  ProbeRunner &operator=(const ProbeRunner &) = delete;

  // A probe is out: started, its answer not yet delivered.
  bool busy() const { return busy_; }
  // Starts the probe on a thread of its own; false, and nothing started,
  // while another is out. (Without a pipe to be woken through, the probe
  // runs here and now.)
  bool start(const Probe &probe);
  // Waits until the probe out, if any, has ended; its answer is dropped.
  void wait();

 private:
  void woken();
  void drain();

  Prober &prober_;
  std::function<void(bool)> answered_;
  int wake_[2] = {-1, -1};  // the thread writes a byte into [1] when it ends
  std::unique_ptr<QSocketNotifier> notifier_;
  std::thread thread_;
  bool busy_ = false;
  bool answer_ = false;  // written by the thread before it ends, read after joining it
};

}  // namespace search
