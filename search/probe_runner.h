// Runs the search's probes off the user-interface thread, one at a time, so
// that the search dialog repaints and takes clicks while a silent
// combination costs its whole retry cycle (1.2 s at 9600 bit/s, 4.5 s at
// 1200). The answer comes back on the thread that owns the runner, from its
// event loop, as a call of `answered`.
//
//   ProbeRunner runner(prober, [this](bool found) { scan.probed(found, choice()); });
//   if (!runner.busy()) runner.start(probe);
//
// The prober is used by the runner's thread while a probe is out and by no
// one else meanwhile; the runner waits for a probe out when it goes.
#pragma once

#include <QObject>
#include <functional>
#include <thread>

#include "search/prober.h"
#include "search/scan.h"

namespace search {

class ProbeRunner : public QObject {
 public:
  ProbeRunner(Prober &prober, std::function<void(bool answered)> answered);
  ~ProbeRunner() override;  // waits for a probe out; its answer is dropped
  ProbeRunner(const ProbeRunner &) = delete;
  ProbeRunner &operator=(const ProbeRunner &) = delete;

  // A probe is out: started, its answer not yet delivered.
  bool busy() const { return busy_; }
  // Starts the probe on a thread of its own; false, and nothing started,
  // while another is out.
  bool start(const Probe &probe);
  // Waits until the probe out, if any, has ended; its answer is dropped.
  void wait();

 private:
  void deliver(unsigned run, bool answered);

  Prober &prober_;
  std::function<void(bool)> answered_;
  std::thread thread_;
  bool busy_ = false;
  unsigned run_ = 0;  // the probe whose answer is awaited; others are dropped
};

}  // namespace search
