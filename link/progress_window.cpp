/*
 * Shows and feeds the window of the running transfer: ProgressSession has the progress module open
 * a window from the connection's current state, wraps it in a PollObserver set for the calling
 * thread, and each poll of a transaction rebuilds the state and hands it to the module's update,
 * whose false answer cancels the transaction. One window exists per process, held in
 * currentWindow; a new session closes any older one first.
 */
#include "link/progress_window.h"

#include "link/connection.h"
#include "link/progress.h"
#include "link/progress_module.h"

namespace rk {
namespace {

// Statistics are read anew on every call, so the counters follow each attempt.
ProgressState stateOf(const Connection &conn, const RkTransferInfo &info, uint32_t address) {
  RkStatistics now{};
  conn.readStatistics(address, now);
  return {info.Operation,  info.BytesDone,  info.BytesTotal, info.Address,
          now.GoodReplies, now.BadAttempts, info.LocalName,  info.RemoteName};
}

// The window of the running transfer: one per process, as one transfer runs
// at a time, and touched only by the thread that runs it.
class ProgressWindow final : public PollObserver {
 public:
  ProgressWindow(const ProgressModule &module, void *window, uint32_t address)
      : module_(module), window_(window), address_(address) {}
  ~ProgressWindow() override { module_.close(window_); }
  ProgressWindow(const ProgressWindow &) = delete;
  ProgressWindow &operator=(const ProgressWindow &) = delete;

  bool onPoll(const Connection &conn) override {
    const RkTransferInfo info = conn.transferInfo();
    const ProgressState state = stateOf(conn, info, address_);
    return module_.update(window_, &state);
  }

 private:
  const ProgressModule &module_;
  void *window_;
  uint32_t address_;
};

ProgressWindow *currentWindow = nullptr;

void closeWindow() {
  if (currentWindow == nullptr) return;
  // Unhooks the observer only when it is this window, leaving another observer of the thread in
  // place.
  if (threadPollObserver() == currentWindow) setThreadPollObserver(nullptr);
  delete currentWindow;
  currentWindow = nullptr;
}

}  // namespace

ProgressSession::ProgressSession(void *owner, Connection &conn, uint32_t address) {
  if (owner == nullptr) return;
  const ProgressModule *module = progressModule();
  if (module == nullptr) return;
  const RkTransferInfo info = conn.transferInfo();
  const ProgressState state = stateOf(conn, info, address);
  void *window = module->open(owner, &state);
  if (window == nullptr) return;
  closeWindow();
  currentWindow = new ProgressWindow(*module, window, address);
  setThreadPollObserver(currentWindow);
  // Fills texts and counters before the first transaction poll; its answer is ignored here.
  currentWindow->onPoll(conn);
  shown_ = true;
}

ProgressSession::~ProgressSession() {
  // Only a session that showed a window closes one, so a failed session leaves another's window
  // open.
  if (shown_) closeWindow();
}

}  // namespace rk
