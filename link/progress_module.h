// The interface between librk.so and its progress-window module
// (librk-progress-qt.so), which the library loads only when a transfer is
// given an owner window, so that the library itself links no toolkit.
// Plain C types only: the two are separate shared objects. On Windows the
// window is a dialog of the system, and rk.dll has its module built in.
#pragma once

#include <cstdint>

namespace rk {

// Raised whenever the interface changes: a module of another version is
// not used (the transfer then runs without a window).
inline constexpr uint32_t kProgressModuleVersion = 1;
// The module's file name and where librk.so looks for it: the directory
// "rk" beside librk.so itself, unless RK_PROGRESS_MODULE names the file.
inline constexpr const char *kProgressModuleFile = "librk-progress-qt.so";
inline constexpr const char *kProgressModuleDirectory = "rk";
inline constexpr const char *kProgressModuleVariable = "RK_PROGRESS_MODULE";
// The one symbol the module exports: a function that returns its table.
inline constexpr const char *kProgressModuleSymbol = "rk_progress_module";

// What the window shows: the running transfer and the exchange counters of
// its device address as they are now.
struct ProgressState {
  uint32_t operation;  // 1 sending, 2 receiving
  uint32_t bytesDone;
  uint32_t bytesTotal;
  uint32_t address;
  uint32_t goodReplies;
  uint32_t badAttempts;
  const char *localName;   // the file system's bytes
  const char *remoteName;  // CP1251
};

struct ProgressModule {
  uint32_t version;  // kProgressModuleVersion
  // Shows the window owned by owner (a QWidget *) and takes the counters of
  // state as the baselines; null when no window can be shown (no owner, no
  // Qt application, or a thread other than its user-interface thread).
  void *(*open)(void *owner, const ProgressState *state);
  // Refreshes the window and handles the events waiting for its thread;
  // false once the user stopped the transfer or the window is gone.
  bool (*update)(void *window, const ProgressState *state);
  void (*close)(void *window);
};

// The progress module of this platform, or null when there is none: on
// Linux loaded once, the first time it is asked for (progress_loader.cpp);
// on Windows built into rk.dll (progress_win.cpp).
const ProgressModule *progressModule();

}  // namespace rk

extern "C" {
using RkProgressModuleEntry = const rk::ProgressModule *(*)();
}
